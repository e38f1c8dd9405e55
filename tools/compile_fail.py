#!/usr/bin/env python3
"""Compile a source that must be rejected, and check how.

The compiler must fail, its output must match EXPECT, hold exactly ERRORS error lines and at
most MAX_LINES lines: a mistake in a template should cost the user one short, clear message.

Usage: compile_fail.py EXPECT ERRORS MAX_LINES -- COMPILER ARGS...
"""

import re
import subprocess
import sys


def main(argv):
    if len(argv) < 6 or argv[4] != "--":
        print(__doc__, file=sys.stderr)
        return 2
    expect, errors, max_lines, cmd = argv[1], int(argv[2]), int(argv[3]), argv[5:]
    run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = run.stdout.decode(errors="replace")
    lines = out.splitlines()
    found = sum(1 for line in lines if re.search(r"\berror:", line))
    faults = []
    if run.returncode == 0:
        faults.append("the compiler accepted it")
    if not re.search(expect, out):
        faults.append(f"no diagnostic matches {expect!r}")
    if found != errors:
        faults.append(f"{found} errors, expected {errors}")
    if len(lines) > max_lines:
        faults.append(f"{len(lines)} lines of diagnostics, more than {max_lines}")
    if faults:
        print(out)
        print("compile_fail: " + "; ".join(faults), file=sys.stderr)
        return 1
    print(f"rejected with {found} error(s) in {len(lines)} lines, matching {expect!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
