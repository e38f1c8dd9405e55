#!/usr/bin/env python3
"""What Python's os module says about a tree, for the walk tests.

walk_oracle.py oswalk ROOT    os.walk (links not followed): one line per entry it names, as
                              "entry TAB <path>", and "error TAB <path>" for each onerror call
walk_oracle.py scandir ROOT   for every directory os.walk visits, "dir TAB <path> TAB <names>"
                              with the names in os.scandir's order, separated by "/"
walk_oracle.py sorted ROOT    a depth-first listing with each directory's names sorted as bytes,
                              in walk_dir's output format (depth, find's type letter, path; and
                              "error TAB <path>" after a directory that cannot be listed)
"""

import os
import stat
import sys


def letter(mode):
    for test, ch in ((stat.S_ISDIR, "d"), (stat.S_ISREG, "f"), (stat.S_ISLNK, "l"),
                     (stat.S_ISFIFO, "p"), (stat.S_ISSOCK, "s"), (stat.S_ISCHR, "c"),
                     (stat.S_ISBLK, "b")):
        if test(mode):
            return ch
    return "?"


def out(*fields):
    sys.stdout.buffer.write(b"\t".join(f if isinstance(f, bytes) else f.encode() for f in fields)
                            + b"\n")


def main(mode, root):
    root = os.fsencode(root)
    if mode == "oswalk":
        out("entry", root)
        for dirpath, dirnames, filenames in os.walk(
                root, onerror=lambda e: out("error", os.fsencode(e.filename))):
            for n in dirnames + filenames:
                out("entry", os.path.join(dirpath, n))
    elif mode == "scandir":
        for dirpath, _, _ in os.walk(root, onerror=lambda e: None):
            with os.scandir(dirpath) as it:
                out("dir", dirpath, b"/".join(e.name for e in it))
    elif mode == "sorted":
        def walk(path, depth):
            st = os.lstat(path)
            out(str(depth), letter(st.st_mode), path)
            if not stat.S_ISDIR(st.st_mode):
                return
            try:
                names = sorted(os.listdir(path))
            except OSError:
                out("error", path)
                return
            for n in names:
                walk(os.path.join(path, n), depth + 1)
        walk(root, 0)
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
