#!/usr/bin/env python3
"""Run clang-tidy (the checks of the nearest .clang-tidy) over every project source of a build tree.

The build's compile_commands.json is g++'s, so each command is adjusted for clang first: g++'s
precompiled header is replaced by its plain text (clang cannot read a .gch), and warning options
clang does not know are not reported. Generated sources in the build tree are skipped. Each
diagnostic is printed once, however many translation units include the header it is in; the
exit status is 1 if there is any.

Usage: tidy.py [-p BUILD_DIR] [-j N] [--fix] [--checks FILTER] [--clang-tidy PATH] [REGEX...]
       BUILD_DIR defaults to build/default; REGEXes select sources by their path in the repository
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DIAG = re.compile(r"^(?P<file>[^:\s][^:]*):(?P<line>\d+):(?P<col>\d+): (?P<kind>warning|error): "
                  r"(?P<text>.*)$")
# g++ options that clang does not take or that would change what clang sees.
DROP = {"-Winvalid-pch", "-fno-semantic-interposition"}


def clang_args(entry, tidy_dir):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    i = 0
    while i < len(args):
        a = args[i]
        if a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            # A copy of the header under another name, so clang does not look for g++'s .gch.
            pch = args[i + 1]
            copy = os.path.join(tidy_dir, pch.replace("/", "_").strip("_"))
            if not os.path.exists(copy):
                with open(pch, encoding="utf-8") as src, open(copy, "w", encoding="utf-8") as dst:
                    dst.write(src.read())
            out += ["-include", copy]
            i += 2
            continue
        if a not in DROP:
            out.append(a)
        i += 1
    # The compiler's own name stays first; unknown g++ warning names are not clang's business.
    return out[:1] + ["-Wno-unknown-warning-option"] + out[1:]


def run_one(clang_tidy, entry, tidy_dir, extra):
    args = clang_args(entry, tidy_dir)
    # Each file takes the nearest .clang-tidy above it, as editors see it.
    cmd = [clang_tidy, "--quiet", *extra, entry["file"], "--"] + args[1:]
    r = subprocess.run(cmd, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], r.returncode, r.stdout, r.stderr


def main(argv):
    p = argparse.ArgumentParser()
    p.add_argument("-p", dest="build", default=os.path.join(ROOT, "build", "default"))
    p.add_argument("select", nargs="*")
    p.add_argument("-j", type=int, default=os.cpu_count() or 2)
    p.add_argument("--clang-tidy", default=os.environ.get("CLANG_TIDY", "clang-tidy-14"))
    p.add_argument("--fix", action="store_true",
                   help="apply the checks' fixes (one unit at a time, so a header is fixed once)")
    p.add_argument("--checks", help="a -checks filter on top of .clang-tidy's")
    opts = p.parse_args(argv)
    build = os.path.abspath(opts.build)
    db_path = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(db_path):
        print(f"tidy: no {db_path}; configure the build first (cmake --preset default)")
        return 2
    with open(db_path, encoding="utf-8") as f:
        db = json.load(f)
    tidy_dir = os.path.join(build, "tidy")
    os.makedirs(tidy_dir, exist_ok=True)

    def wanted(e):
        rel = os.path.relpath(e["file"], ROOT)
        if rel.startswith("..") or rel.startswith("build" + os.sep):
            return False
        if not rel.endswith((".c", ".cc", ".cpp")):
            return False  # assembly
        return not opts.select or any(re.search(s, rel) for s in opts.select)

    entries = [e for e in db if wanted(e)]
    seen = {}
    failed_units = []
    extra = (["--fix"] if opts.fix else []) + ([f"--checks={opts.checks}"] if opts.checks else [])
    jobs = 1 if opts.fix else max(1, opts.j)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for file, rc, out, err in pool.map(lambda e: run_one(opts.clang_tidy, e, tidy_dir, extra),
                                           entries):
            lines = out.split("\n")
            current = None
            for line in lines:
                m = DIAG.match(line)
                if m:
                    path = os.path.relpath(os.path.abspath(m["file"]), ROOT)
                    current = f"{path}:{m['line']}:{m['col']}: {m['kind']}: {m['text']}"
                    seen.setdefault(current, [])
                elif current is not None and line and current in seen and len(seen[current]) < 3:
                    seen[current].append(line)
            if rc != 0 and not any(DIAG.match(l) for l in lines):
                failed_units.append((file, err.strip() or out.strip()))
    for diag in sorted(seen):
        print(diag)
        for line in seen[diag]:
            print("    " + line)
    for file, text in failed_units:
        print(f"tidy: clang-tidy failed on {os.path.relpath(file, ROOT)}:\n{text}")
    if seen or failed_units:
        print(f"tidy: {len(seen)} diagnostics in {len(entries)} translation units")
        return 1
    print(f"tidy: {len(entries)} translation units, no diagnostics")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
