#!/usr/bin/env python3
"""Fail when the installed package hands the library's own build options to its users.

The library's objects are compiled with -fmacro-prefix-map=<source root>/= so that the locations
it records read as project paths; a user's program must keep its own locations, so neither the
CMake package nor the pkg-config file may carry a prefix map (nor the source root at all).

Usage: check_install_flags.py PREFIX SOURCE_ROOT [PKG_CONFIG]
"""

import os
import pathlib
import subprocess
import sys

FORBIDDEN = ("-fmacro-prefix-map", "-ffile-prefix-map", "-fdebug-prefix-map")


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    prefix, source_root = pathlib.Path(argv[1]), os.path.realpath(argv[2])
    files = sorted(prefix.glob("**/cmake/tavo/*.cmake")) + sorted(prefix.glob("**/pkgconfig/tavo.pc"))
    if not any(f.suffix == ".pc" for f in files) or not any(f.suffix == ".cmake" for f in files):
        print(f"no installed CMake package and pkg-config file under {prefix}")
        return 1
    texts = {str(f): f.read_text() for f in files}
    pc = next(f for f in files if f.suffix == ".pc")
    if len(argv) == 4:
        # What a user's build receives: the flags pkg-config prints.
        env = dict(os.environ, PKG_CONFIG_PATH=str(pc.parent))
        r = subprocess.run([argv[3], "--cflags", "--libs", "tavo"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            print(f"pkg-config failed: {r.stdout.decode(errors='replace')}")
            return 1
        texts["pkg-config --cflags --libs tavo"] = r.stdout.decode()
    bad = []
    for name, text in texts.items():
        for flag in FORBIDDEN:
            if flag in text:
                bad.append(f"{name}: carries {flag}")
        # The prefix itself may lie inside the source tree (a build folder): only other paths
        # under the source root count.
        if source_root + "/" in text.replace(str(prefix.resolve()), "<prefix>"):
            bad.append(f"{name}: names the source tree {source_root}")
    for b in bad:
        print(b)
    if not bad:
        print(f"{len(texts)} installed descriptions checked: no prefix map, no source path")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
