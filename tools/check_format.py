#!/usr/bin/env python3
"""Check that the hand-written C and C++ sources follow the project's .clang-format.

Generated files are either emitted with `// clang-format off` by their generators or, when a
test compares them with the generator byte for byte and they carry no such line, listed in
GENERATED below: this is the one list of exceptions.

Usage: check_format.py [ROOT] [--fix]     ROOT defaults to the repository
"""

import os
import subprocess
import sys

GENERATED = {
    "tests/core/num/int128_parse_cases.inc",  # tools/gen_int128_parse_cases.py, checked byte for byte
}
EXTS = (".c", ".h", ".cpp", ".hpp", ".inc")
CLANG_FORMAT = os.environ.get("CLANG_FORMAT", "clang-format-14")


def main(argv):
    fix = "--fix" in argv
    args = [a for a in argv if a != "--fix"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    listed = subprocess.run(["git", "-C", root, "ls-files"], check=True, capture_output=True,
                            text=True).stdout.split("\n")
    files = [f for f in listed if f.endswith(EXTS) and f not in GENERATED]
    if not files:
        print("check_format: no sources found under", root)
        return 1
    mode = ["-i"] if fix else ["--dry-run", "-Werror"]
    bad = []
    for i in range(0, len(files), 100):
        chunk = files[i:i + 100]
        r = subprocess.run([CLANG_FORMAT, "--style=file", *mode, *chunk], cwd=root,
                           capture_output=True, text=True)
        if r.returncode != 0:
            bad.append(r.stderr)
    if bad:
        sys.stderr.write("".join(bad))
        sys.stderr.write("check_format: files differ from .clang-format; run tools/check_format.py --fix\n")
        return 1
    print(f"check_format: {len(files)} files follow .clang-format")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
