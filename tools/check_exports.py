#!/usr/bin/env python3
"""Fail when a function that the installed public headers declare, and that they do not define,
is missing from the installed shared library.

A function declared in a header and defined in the library's sources reaches a user's program
only if the library exports it; a declaration without the export attribute compiles everywhere
and fails only at the user's link. This reads the declarations from clang's AST of every public
header (tavo/**/*.hpp outside tavo/detail/), keeps those that need the library's symbol, and
builds a program against the installed library that takes the address of each, by its mangled
name, linked with every symbol bound at load. The list is made fresh from the headers each run.

Kept: functions, member functions, constructors, destructors, conversions, friends declared in
a class, extern variables and static data members, declared in the installed headers, with
external linkage, public or protected (a user's program can name them), and with no
redeclaration that defines them, makes them inline or constexpr, defaults or deletes them.
Left out: templates and everything inside one (their code is in the user's program), anonymous
namespaces, pure virtual functions, and namespaces named `detail` (the library's own
interfaces between its parts, reached only through public code that the suite exercises).

tools/abi_list.py reuses the walk with `with_detail`: every declaration users' code can reach
through the headers, `detail` namespaces and private members (called from inline code) included.

Usage: check_exports.py --clang CLANGXX --prefix PREFIX --work DIR [--cxx CXX] [--] [FLAGS...]
  CXX (default: CLANGXX) compiles and links the probe with FLAGS (the build's own flags, e.g. the
  sanitizer options a sanitizer build of the library needs at the link). --list prints the kept
  declarations and stops. --self-test runs the selection on a small fixture.
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

CALLABLE = {
    "FunctionDecl",
    "CXXMethodDecl",
    "CXXConstructorDecl",
    "CXXDestructorDecl",
    "CXXConversionDecl",
}
TEMPLATE_SCOPES = {
    "ClassTemplateDecl",
    "FunctionTemplateDecl",
    "VarTemplateDecl",
    "TypeAliasTemplateDecl",
    "ClassTemplatePartialSpecializationDecl",
    "ClassTemplateSpecializationDecl",
    "ConceptDecl",
}
BODIES = {"CompoundStmt", "CXXTryStmt"}


class Walker:
    """Walks clang's JSON AST in the order it was written, which is how file names are known:
    the dump names a location's file only where it differs from the location written before."""

    def __init__(self, header_root, with_detail=False):
        self.with_detail = with_detail
        self.root = os.path.realpath(header_root) + os.sep
        self.file = None
        self.decls = {}  # id -> record
        self.order = []

    def _bare(self, loc):
        if "file" in loc:
            self.file = loc["file"]
        return self.file if loc else None

    def _location(self, loc):
        if "spellingLoc" in loc or "expansionLoc" in loc:
            self._bare(loc.get("spellingLoc", {}))
            return self._bare(loc.get("expansionLoc", {}))
        return self._bare(loc)

    def _scan(self, value):
        # Any other field may hold locations (ranges, attributes); they move the current file.
        if isinstance(value, dict):
            if "offset" in value or "spellingLoc" in value or "expansionLoc" in value:
                self._location(value)
                return
            for v in value.values():
                self._scan(v)
        elif isinstance(value, list):
            for v in value:
                self._scan(v)

    def visit(self, node, ctx):
        kind = node.get("kind")
        own_file = None
        for key, value in node.items():
            if key == "loc":
                own_file = self._location(value)
            elif key != "inner":
                self._scan(value)
        in_headers = own_file is not None and os.path.realpath(own_file).startswith(self.root)
        if kind in CALLABLE or kind == "VarDecl":
            self._record(node, ctx, in_headers)
        inner = node.get("inner", [])
        child = dict(ctx)
        if kind == "NamespaceDecl":
            name = node.get("name")
            child["ns"] = ctx["ns"] + [name or "(anonymous)"]
            child["scope"] = ctx["scope"] + [name or "(anonymous)"]
            if not name:
                child["internal"] = True
        elif kind in TEMPLATE_SCOPES:
            child["template"] = True
        elif kind == "CXXRecordDecl":
            child["record"] = True
            child["scope"] = ctx["scope"] + [node.get("name", "(anonymous)")]
            child["access"] = "private" if node.get("tagUsed") == "class" else "public"
        elif kind == "FriendDecl":
            child["friend"] = True
        elif kind in CALLABLE or kind in ("VarDecl", "LambdaExpr", "BlockDecl"):
            child["body"] = True  # parameters, local classes: not interfaces
        for c in inner:
            if c.get("kind") == "AccessSpecDecl" and not child.get("friend"):
                child = dict(child, access=c.get("access"))
            self.visit(c, child)

    def _record(self, node, ctx, in_headers):
        kind = node["kind"]
        has_body = any(c.get("kind") in BODIES for c in node.get("inner", []))
        defines = (
            has_body
            or node.get("inline")
            or node.get("constexpr")
            or node.get("explicitlyDefaulted")
            or node.get("explicitlyDeleted")
            or node.get("pure")
        )
        if kind == "VarDecl":
            # A variable needs the library's symbol when it is an extern declaration or a static
            # data member declared without a definition; anything with an initializer is here.
            member = ctx.get("record") and not ctx.get("friend")
            needs = (node.get("storageClass") == "extern" or member) and not any(
                c.get("kind", "").endswith(("Expr", "Literal")) for c in node.get("inner", [])
            )
            defines = defines or not needs or node.get("init") is not None
        member = ctx.get("record") and not ctx.get("friend")
        access = node.get("access", ctx.get("access")) if member else "public"
        rec = {
            "id": node["id"],
            "prev": node.get("previousDecl"),
            "name": node.get("name", ""),
            "scope": "::".join(ctx["scope"]),
            "mangled": node.get("mangledName"),
            "kind": kind,
            "defines": bool(defines),
            "candidate": bool(
                in_headers
                and not ctx.get("template")
                and not ctx.get("body")
                and not ctx.get("internal")
                and (self.with_detail or "detail" not in ctx["ns"])
                and not node.get("isImplicit")
                and (self.with_detail or access in ("public", "protected"))
                # `static` at namespace scope is internal linkage; on a member it is not
                and (member or node.get("storageClass") != "static")
            ),
        }
        self.decls[rec["id"]] = rec
        self.order.append(rec["id"])

    def needed(self):
        """The canonical declarations with no defining redeclaration, as (name, mangled, kind)."""

        def canonical(i):
            seen = set()
            while self.decls.get(i, {}).get("prev") in self.decls and i not in seen:
                seen.add(i)
                i = self.decls[i]["prev"]
            return i

        groups = {}
        for i in self.order:
            groups.setdefault(canonical(i), []).append(self.decls[i])
        out = {}
        for members in groups.values():
            if any(m["defines"] for m in members):
                continue
            if not all(m["candidate"] for m in members):
                continue
            m = members[0]
            if not m["mangled"]:
                continue
            out[m["mangled"]] = m
        return [out[k] for k in sorted(out)]


def declarations(clang, include_dir, extra=(), with_detail=False):
    root = pathlib.Path(include_dir)
    headers = sorted(
        str(p.relative_to(root))
        for p in root.glob("tavo/**/*.hpp")
        if "detail" not in p.relative_to(root).parts
    )
    if not headers:
        raise SystemExit(f"no headers under {root}/tavo")
    source = "".join(f"#include <{h}>\n" for h in headers)
    # The whole translation unit: the dump names a file only where it changes, so the walk has
    # to see every declaration in order (a name filter would also miss extern "C" entry points).
    with tempfile.TemporaryFile() as dump:
        r = subprocess.run(
            [clang, "-std=c++20", "-fsyntax-only", "-I", str(root), *extra, "-Xclang",
             "-ast-dump=json", "-x", "c++", "-"],
            input=source.encode(), stdout=dump, stderr=subprocess.PIPE)
        if r.returncode != 0:
            sys.stderr.write(r.stderr.decode(errors="replace"))
            raise SystemExit(f"{clang} could not parse the headers")
        dump.seek(0)
        tu = json.load(dump)
    w = Walker(str(root / "tavo"), with_detail)
    w.visit(tu, {"ns": [], "scope": []})
    return w.needed()


def probe_source(decls):
    lines = [
        "// Generated by tools/check_exports.py: the address of every declaration that the",
        "// installed headers leave to the library, by its mangled name.",
        "#include <cstdio>",
        "",
    ]
    refs = []
    for n, d in enumerate(decls):
        sym = f"tavo_export_{n}"
        if d["kind"] == "VarDecl":
            lines.append(f'extern "C" char {sym} __asm__("{d["mangled"]}");')
        else:
            lines.append(f'extern "C" void {sym}() __asm__("{d["mangled"]}");')
        refs.append(f"    reinterpret_cast<const void*>(&{sym}),  // {d['scope']}::{d['name']}")
    lines += ["", "const void* const volatile addresses[] = {", *refs, "};", "",
              "int main() {",
              "  int present = 0;",
              "  for (const void* p : addresses) present += p != nullptr;",
              '  std::printf("%d of %zu declarations resolved\\n", present, sizeof addresses / sizeof *addresses);',
              "  return present == int(sizeof addresses / sizeof *addresses) ? 0 : 1;",
              "}", ""]
    return "\n".join(lines)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--clang")
    ap.add_argument("--prefix")
    ap.add_argument("--work")
    ap.add_argument("--cxx")
    ap.add_argument("--libdir", default="lib")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--self-test", action="store_true")
    ap.add_argument("flags", nargs="*")
    a = ap.parse_args(argv[1:])
    if a.self_test:
        return self_test(a.clang or "clang++")
    include = pathlib.Path(a.prefix) / "include"
    decls = declarations(a.clang, include)
    if a.list:
        for d in decls:
            print(f"{d['kind']:20} {d['scope']}::{d['name']}  {d['mangled']}")
        return 0
    work = pathlib.Path(a.work)
    work.mkdir(parents=True, exist_ok=True)
    src = work / "exports_probe.cpp"
    exe = work / "exports_probe"
    src.write_text(probe_source(decls))
    libdir = pathlib.Path(a.prefix) / a.libdir
    cmd = [a.cxx or a.clang, *a.flags, "-std=c++20", "-o", str(exe), str(src), f"-L{libdir}",
           f"-Wl,-rpath,{libdir}", "-Wl,-z,now", "-Wl,--no-as-needed", "-ltavo"]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        out = r.stdout.decode(errors="replace")
        missing = sorted(set(re.findall(r"undefined reference to `([^']+)'", out)))
        print(f"{len(missing)} of {len(decls)} declarations have no exported symbol in {libdir}:")
        for m in missing:
            print(f"  {m}")
        if not missing:
            print(out)
        return 1
    r = subprocess.run([str(exe)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    print(r.stdout.decode(errors="replace"), end="")
    return r.returncode


SELF_TEST = r'''
#pragma once
#define API __attribute__((visibility("default")))
namespace tavo {
API void plain(int);
inline void inl(int) {}
void defined_here(int) {}
constexpr int cx(int x) { return x; }
template <class T> void tmpl(T);
void later_inline(long);
inline void later_inline(long) {}
void overloaded(int);
void overloaded(double);
extern API int counter;
inline int inl_var = 1;
namespace detail { API void internal_part(); }
namespace { void hidden(); }
static void file_local();
class API Widget {
 public:
  Widget();
  Widget(const Widget&) = default;
  Widget& operator=(Widget&&) = delete;
  ~Widget();
  void method() const;
  void in_class() {}
  virtual void pure() = 0;
  static int count;
  static constexpr int fixed = 3;
  explicit operator bool() const;
  friend bool operator==(const Widget&, const Widget&);
  friend bool defined_friend(const Widget&) { return true; }
 protected:
  void for_subclasses();
 private:
  void secret();
};
template <class T> struct Box { void put(T); static int n; };
}
extern "C" API void tavo_entry(void);
'''

SELF_EXPECT = sorted([
    "plain", "overloaded", "overloaded", "counter", "Widget", "~Widget", "method", "count",
    "operator bool", "operator==", "for_subclasses", "tavo_entry",
])


def self_test(clang):
    with tempfile.TemporaryDirectory() as d:
        inc = pathlib.Path(d) / "include" / "tavo"
        inc.mkdir(parents=True)
        (inc / "fixture.hpp").write_text(SELF_TEST)
        got = declarations(clang, pathlib.Path(d) / "include")
    names = sorted(x["name"] for x in got)
    want = SELF_EXPECT
    if names != want:
        print("selection differs from the fixture's expectation")
        print("  got: ", names)
        print("  want:", want)
        return 1
    print(f"{len(names)} declarations selected as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
