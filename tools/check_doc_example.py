#!/usr/bin/env python3
"""Run a header example and compare what it prints with the output written in its source.

An example (examples/doc/<name>.cpp) ends with its expected standard output as a comment block:

    // Output:
    // [1, 2, 3]
    // done

Each line after `// Output:` that starts with `//` is one expected line (the `// ` prefix, or a
bare `//` for an empty line, removed). The program must exit with status 0 and print exactly
those lines on standard output; whatever it writes to standard error is shown on failure.
Output lines stay within the column limit: clang-format would wrap a longer comment line.

Usage: check_doc_example.py PROGRAM SOURCE
       check_doc_example.py --self-test
"""

import subprocess
import sys

MARK = "// Output:"


def expected_output(source_text):
    lines = source_text.split("\n")
    try:
        start = lines.index(MARK)
    except ValueError:
        return None
    out = []
    for line in lines[start + 1:]:
        if not line.startswith("//"):
            break
        out.append(line[3:] if line.startswith("// ") else line[2:])
    return "".join(l + "\n" for l in out)


def check(program, source):
    with open(source, encoding="utf-8") as f:
        want = expected_output(f.read())
    if want is None:
        print(f"{source}: no '{MARK}' block: an example states what it prints", file=sys.stderr)
        return 1
    r = subprocess.run([program], capture_output=True)
    got = r.stdout.decode("utf-8", errors="replace")
    if r.returncode != 0:
        print(f"{program} exited with status {r.returncode}", file=sys.stderr)
        sys.stderr.write(r.stderr.decode("utf-8", errors="replace"))
        return 1
    if got != want:
        print(f"{program}: output differs from the '{MARK}' block of {source}", file=sys.stderr)
        print("--- expected\n" + want + "--- printed\n" + got + "---", file=sys.stderr)
        sys.stderr.write(r.stderr.decode("utf-8", errors="replace"))
        return 1
    print(f"{source}: output as written")
    return 0


def self_test():
    cases = [
        ("int main() {}\n// Output:\n// a\n//\n//  b\n", "a\n\n b\n"),
        ("// Output:\n// x\nint trailing;\n// y\n", "x\n"),
        ("// Output:\n", ""),
        ("int main() {}\n", None),
        ("  // Output:\n// x\n", None),  # the mark starts its line
    ]
    bad = 0
    for text, want in cases:
        got = expected_output(text)
        if got != want:
            print(f"self-test: {text!r} gave {got!r}, expected {want!r}", file=sys.stderr)
            bad += 1
    if bad:
        return 1
    print(f"self-test: {len(cases)} cases")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1], sys.argv[2]))
