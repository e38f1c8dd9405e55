#!/usr/bin/env python3
"""Compile the macOS implementation of the platform layer for its target, without the SDK.

Each file under src/sys/darwin/ is compiled by clang for x86_64-apple-macos10.13 with
-fsyntax-only -nostdinc++ -nostdlibinc: only the project's own headers (the contracts, and
sys/darwin/sdk.hpp with our declarations of the macOS calls) and clang's freestanding headers
are found, so a file that leans on a system header fails rather than being checked against
this machine's Linux headers. A file whose opening lines say `// needs the SDK: <why>` uses
the system's headers on purpose; it is listed, not compiled.

Usage: check_darwin.py CLANG ROOT
"""

import os
import subprocess
import sys

TARGET = "x86_64-apple-macos10.13"
NEEDS_SDK = "// needs the SDK:"


def command(clang, root, lang):
    return [clang, "-target", TARGET, "-std=c++20", "-fsyntax-only", "-nostdinc++", "-nostdlibinc",
            "-Wall", "-Wextra", "-Werror", "-I", os.path.join(root, "src"), "-I", os.path.join(root, "include"),
            "-I", os.path.join(root, "src", "sys", "darwin"), "-x", lang]


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    clang, root = argv[1], os.path.abspath(argv[2])
    # The flags must keep the system's headers out, or every check below proves nothing.
    probe = subprocess.run(command(clang, root, "c++") + ["-"], input=b"#include <unistd.h>\n",
                           capture_output=True)
    if probe.returncode == 0:
        print("check_darwin: <unistd.h> was found; the check would read this machine's headers")
        return 1
    darwin = os.path.join(root, "src", "sys", "darwin")
    checked, skipped, failed = [], [], []
    for dirpath, dirnames, filenames in os.walk(darwin):
        dirnames.sort()
        for fn in sorted(filenames):
            if not fn.endswith((".cpp", ".hpp")):
                continue
            path = os.path.join(dirpath, fn)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8") as f:
                head = [next(f, "") for _ in range(3)]
            why = next((l[len(NEEDS_SDK):].strip() for l in head if l.startswith(NEEDS_SDK)), None)
            if why is not None:
                skipped.append(f"{rel} ({why})")
                continue
            lang = "c++-header" if fn.endswith(".hpp") else "c++"
            r = subprocess.run(command(clang, root, lang) + [path], capture_output=True, text=True)
            (checked if r.returncode == 0 else failed).append(rel)
            if r.returncode != 0:
                print(f"--- {rel} does not compile for {TARGET}:\n{r.stderr[:4000]}")
    for s in skipped:
        print(f"needs the SDK, not checked: {s}")
    print(f"check_darwin: {len(checked)} file(s) compile for {TARGET}, {len(failed)} fail, "
          f"{len(skipped)} need the SDK")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
