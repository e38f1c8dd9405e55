#!/usr/bin/env python3
"""The exported symbols of libtavo.so: write the committed list, or check a library against it.

The list (abi/libtavo.map) is the version script the library is linked with: one mangled name
per line, each with its demangled form as a comment, then `local: *`. A symbol belongs there when
users' code can reach it:
  - it is declared, and not defined, in an installed header (any namespace, detail included, and
    any access: private members called from inline code count), read from clang's AST as
    tools/check_exports.py does; constructors and destructors with all their variants, and the
    thunks of such virtual functions;
  - it is the type information or virtual table of a class (for dynamic casts and catches across
    the library's boundary);
  - it is a fixed C name (anything unmangled the library exports).
Anything else that the library makes visible (internals that tests reach through
libtavo_testing.so, the standard library's instantiations, objects the compiler makes) stays local.

Usage:
  abi_list.py --update --lib LIB [--clang CLANGXX] [--include DIR...]   rewrite abi/libtavo.map
      from LIB, a library exporting every visible symbol (libtavo_testing.so)
  abi_list.py --check --lib LIB [--testing TESTLIB] [--clang CLANGXX] [--include DIR...]
      fail unless LIB (libtavo.so) exports exactly the list's symbols; with TESTLIB, also unless
      every listed symbol is still one users' code can reach (so the list cannot keep a symbol
      only tests use, or one a header no longer declares)
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exports  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
MAP = os.path.join(ROOT, "abi", "libtavo.map")
HEADER = """/* The symbols libtavo.so exports: written by tools/abi_list.py --update from the installed
   headers; the abi_list test checks the library against it. Changing it changes the ABI: see
   "Versions and the ABI" in docs/design.md. */
{
  global:
"""
FOOTER = """  local:
    *;
};
"""


def exported(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", lib], check=True, capture_output=True,
                         text=True).stdout
    return {line.split()[-1] for line in out.splitlines() if line.strip()}


def demangle(names):
    names = sorted(names)
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def reachable(clang, includes):
    """Mangled names users' code can reach through the installed headers."""
    flags = []
    for d in includes[1:]:
        flags += ["-I", d]
    decls = check_exports.declarations(clang, includes[0], extra=flags, with_detail=True)
    names = set()
    for d in decls:
        m = d["mangled"]
        names.add(m)
        # The AST names the complete-object constructor or destructor; the library also
        # defines the base-object and deleting ones.
        if re.search(r"[CD][0-5]E", m):
            names.update(re.sub(r"([CD])[0-5]E", lambda x: f"{x.group(1)}{v}E", m, count=1)
                         for v in "0125")
    return names


def wanted(symbol, reach):
    if not symbol.startswith("_Z"):
        return True  # a fixed C name
    if symbol.startswith(("_ZTI", "_ZTS", "_ZTV")):
        return "4tavo" in symbol
    target = re.sub(r"^_ZT[hv][n]?\d+_(?:n?\d+_)?", "_Z", symbol)  # a thunk: its function
    return symbol in reach or target in reach


def read_map(path):
    with open(path) as f:
        text = re.sub(r"/\*.*?\*/", " ", f.read(), flags=re.S)
    body = text.split("local:", 1)[0]
    return set(re.findall(r"([A-Za-z_][A-Za-z0-9_.$]*)\s*;", body))


def write_map(path, names):
    d = demangle(names)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(HEADER)
        for n in sorted(names, key=lambda n: (d[n], n)):
            comment = "" if d[n] == n else f"  /* {d[n].replace('*/', '* /')} */"
            f.write(f"    {n};{comment}\n")
        f.write(FOOTER)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--update", action="store_true")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--lib", required=True)
    ap.add_argument("--testing")
    ap.add_argument("--clang", default="clang++-14")
    ap.add_argument("--include", action="append", default=[])
    ap.add_argument("--map", default=MAP)
    a = ap.parse_args(argv)
    includes = a.include or [os.path.join(ROOT, "include")]
    if a.update:
        reach = reachable(a.clang, includes)
        names = {s for s in exported(a.lib) if wanted(s, reach)}
        write_map(a.map, names)
        print(f"abi_list: {len(names)} symbols written to {os.path.relpath(a.map, ROOT)}")
        return 0
    listed = read_map(a.map)
    have = exported(a.lib)
    bad = False
    # The ABI namespace's macro missing where a namespace was opened gives a namespace of that
    # name; nothing may carry it.
    stray = sorted(s for s in have if "8TAVO_ABI" in s)
    extra, missing = sorted(have - listed), sorted(listed - have)
    d = demangle(set(extra) | set(missing) | set(stray))
    for title, group in (("exported and not in the list", extra),
                         ("in the list and not exported", missing),
                         ("in a namespace named TAVO_ABI", stray)):
        if group:
            bad = True
            print(f"{len(group)} symbols {title}:")
            for s in group:
                print(f"  {d[s]}    [{s}]")
    if a.testing:
        reach = reachable(a.clang, includes)
        unwanted = sorted(s for s in listed if not wanted(s, reach))
        if unwanted:
            bad = True
            d = demangle(unwanted)
            print(f"{len(unwanted)} listed symbols no installed header reaches:")
            for s in unwanted:
                print(f"  {d[s]}    [{s}]")
        visible = exported(a.testing)
        print(f"abi_list: {len(visible)} visible symbols, {len(listed)} exported")
    if bad:
        print("abi_list: the exported set changed; if that is meant, run tools/abi_list.py --update "
              "--lib <build>/libtavo_testing.so and commit abi/libtavo.map")
        return 1
    print(f"abi_list: libtavo exports exactly the {len(listed)} listed symbols")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
