#!/usr/bin/env python3
"""Fail when a public header does not compile on its own.

A user includes any one header of the library first; each must bring what it uses. The
internal headers under tavo/detail/ are left out: only other headers of ours include them.

Usage: header_alone.py CXX INCLUDE_DIR[:MORE_DIRS]
(headers are taken from the first directory; the others, such as a build tree's generated
headers, are only searched)
"""

import concurrent.futures
import os
import pathlib
import subprocess
import sys


def check(cxx, include_dir, header):
    r = subprocess.run(
        [cxx, "-std=c++20", "-fsyntax-only", *(f"-I{d}" for d in include_dir.split(":")), "-x",
         "c++", "-"],
        input=f"#include <{header}>\n".encode(),
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
    )
    return header, r.returncode, r.stdout.decode(errors="replace")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cxx, include_dir = argv[1], argv[2]
    root = pathlib.Path(include_dir.split(":")[0])
    headers = sorted(
        str(p.relative_to(root))
        for p in root.glob("tavo/**/*.hpp")
        if "detail" not in p.relative_to(root).parts
    )
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        for header, rc, out in pool.map(lambda h: check(cxx, include_dir, h), headers):
            if rc != 0:
                failed.append(header)
                print(f"--- {header} does not compile alone:\n{out[:4000]}")
    print(f"{len(headers) - len(failed)} of {len(headers)} public headers compile alone")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
