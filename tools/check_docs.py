#!/usr/bin/env python3
"""Check that the user-facing docs describe the tree as it is.

- README.md, docs/ and examples/ use none of the words that mark a promise instead of a fact
  ("coming", "not yet", "so far", as whole words in any case): say what exists, or say nothing.
- Every path in the README's layout block (the code block under "## Where things live") exists.
- Every C++ block of docs/patterns.md appears word for word in examples/patterns.cpp, which is
  built and run as a test, so the page shows only code that compiles and does what it says.

Usage: check_docs.py [ROOT]        ROOT defaults to the repository
       check_docs.py --self-test   runs the checks on small trees that must pass or fail
"""

import os
import re
import sys
import tempfile

WORDS = re.compile(r"\b(coming|not yet|so far)\b", re.IGNORECASE)
TEXT_EXTS = (".md", ".cpp", ".hpp", ".txt", ".svg")
PATTERNS_PAGE = "docs/patterns.md"
PATTERNS_PROGRAM = "examples/patterns.cpp"


def doc_files(root):
    out = ["README.md"] if os.path.isfile(os.path.join(root, "README.md")) else []
    for top in ("docs", "examples"):
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for n in sorted(names):
                if n.endswith(TEXT_EXTS) or n == "CMakeLists.txt":
                    out.append(os.path.relpath(os.path.join(dirpath, n), root))
    return sorted(out)


def check_words(root):
    faults = []
    for rel in doc_files(root):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for m in WORDS.finditer(line):
                    faults.append(f"{rel}:{number}: \"{m.group(0)}\": say what exists instead")
    return faults


def layout_block(readme):
    """The lines of the first code block after the "Where things live" heading."""
    lines = readme.split("\n")
    try:
        start = next(i for i, l in enumerate(lines) if l.startswith("## Where things live"))
    except StopIteration:
        return None
    block, inside = [], False
    for line in lines[start + 1:]:
        if line.startswith("```"):
            if inside:
                return block
            inside = True
            continue
        if line.startswith("## "):
            break
        if inside:
            block.append(line)
    return None


def check_layout(root):
    path = os.path.join(root, "README.md")
    with open(path, encoding="utf-8") as f:
        block = layout_block(f.read())
    if block is None:
        return ["README.md: no code block under \"## Where things live\""]
    faults = []
    for line in block:
        # Each entry starts in the first column; continuation lines are indented.
        if not line or line[0].isspace():
            continue
        name = line.split()[0]
        if not os.path.exists(os.path.join(root, name)):
            faults.append(f"README.md: the layout names {name}, which does not exist")
    if not faults and not any(l and not l[0].isspace() for l in block):
        faults.append("README.md: the layout block names nothing")
    return faults


def cpp_blocks(text):
    return re.findall(r"^```cpp\n(.*?)^```", text, re.MULTILINE | re.DOTALL)


def check_patterns(root):
    page = os.path.join(root, PATTERNS_PAGE)
    if not os.path.isfile(page):
        return [f"{PATTERNS_PAGE} is missing"]
    with open(page, encoding="utf-8") as f:
        blocks = cpp_blocks(f.read())
    try:
        with open(os.path.join(root, PATTERNS_PROGRAM), encoding="utf-8") as f:
            program = f.read()
    except OSError:
        return [f"{PATTERNS_PROGRAM} is missing"]
    if not blocks:
        return [f"{PATTERNS_PAGE}: no cpp block"]
    faults = []
    for b in blocks:
        if b not in program:
            first = b.strip().split("\n")[0]
            faults.append(f"{PATTERNS_PAGE}: the block starting \"{first}\" is not in "
                          f"{PATTERNS_PROGRAM}")
    return faults


def run(root):
    return check_words(root) + check_layout(root) + check_patterns(root)


def self_test():
    good_readme = "# x\n\n## Where things live\n\n```\nsrc/      the code\n  more words\ndocs/\n```\n"
    program = "int main() {\n  int a = 1;\n  return a - 1;\n}\n"
    page = "# Patterns\n\n```cpp\n  int a = 1;\n```\n"
    cases = [
        ("a true tree", {}, 0),
        ("a promise in the README", {"README.md": good_readme + "\nThreads are coming.\n"}, 1),
        ("a promise in docs, any case", {"docs/d.md": "Not yet built.\n"}, 1),
        ("a promise in an example", {"examples/e.cpp": "// So far: two.\n"}, 1),
        ("an inner word is no promise", {"docs/d.md": "Incoming sockets; not yetis.\n"}, 0),
        ("a missing folder", {"README.md": good_readme.replace("docs/", "gone/")}, 1),
        ("a block not in the program", {PATTERNS_PAGE: page.replace("= 1", "= 2")}, 1),
    ]
    failed = 0
    for name, override, want in cases:
        with tempfile.TemporaryDirectory() as root:
            files = {"README.md": good_readme, PATTERNS_PAGE: page, PATTERNS_PROGRAM: program,
                     "src/a.cpp": ""}
            files.update(override)
            for rel, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)) or root, exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            got = len(run(root))
            if got != want:
                print(f"self-test: {name}: {got} faults, expected {want}: {run(root)}")
                failed += 1
    print(f"check_docs self-test: {len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main(argv):
    if argv and argv[0] == "--self-test":
        return self_test()
    root = os.path.abspath(argv[0] if argv else os.path.join(os.path.dirname(__file__), ".."))
    faults = run(root)
    for f in faults:
        print(f)
    if faults:
        print(f"check_docs: {len(faults)} faults")
        return 1
    print("check_docs: README.md, docs/ and examples/ hold no promises; the layout and the "
          "patterns page match the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
