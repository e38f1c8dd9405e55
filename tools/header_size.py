#!/usr/bin/env python3
"""Fail when a one-line program including a public header preprocesses to more than a budget.

What a user's compiler reads for `#include <tavo/x.hpp>` is most of what each of their
translation units costs; the budget catches a heavy include slipping into a public header.

Usage: header_size.py CXX INCLUDE_DIR[:MORE_DIRS] HEADER=BUDGET...
(the generated headers of a build tree sit in a directory of their own, named after a colon)
"""

import subprocess
import sys


def preprocessed_size(cxx, include_dir, header):
    out = subprocess.run(
        [cxx, "-std=c++20", "-E", *(f"-I{d}" for d in include_dir.split(":")), "-x", "c++", "-"],
        input=f"#include <{header}>\n".encode(),
        stdout=subprocess.PIPE,
        check=True,
    ).stdout
    return len(out)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    cxx, include_dir = argv[1], argv[2]
    over = False
    for item in argv[3:]:
        header, budget = item.rsplit("=", 1)
        size = preprocessed_size(cxx, include_dir, header)
        verdict = "over budget" if size > int(budget) else "ok"
        print(f"{header}: {size} bytes preprocessed, budget {budget}: {verdict}")
        over |= size > int(budget)
    if over:
        print("Trim the include (forward declarations, own small pieces, opaque storage) before "
              "raising a budget, and give the reason in the commit message.", file=sys.stderr)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
