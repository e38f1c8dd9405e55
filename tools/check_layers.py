#!/usr/bin/env python3
"""Check that includes point down the layer stack.

    core (0) <- alloc (1) <- sys (2) <- unwind, symbolize (2.5) <- std (3)

A file may include headers of its own rank or lower. A file's layer is its
directory under src/ (everything under src/sys is sys); a public header under
include/ names its layer in a `// layer: <name>` line among its first five
lines, so every new public header gets classified. Tests are not checked.

The platform seam (docs/design.md): conditionals on the operating system
(__linux__, __APPLE__, ...) appear only in the hosts' folders, src/sys/linux
and src/sys/darwin, which CMake picks from the target; a host's folder is
included only by its own files and through "host/..." by files of sys (and
by core/detect/os_state.hpp, for the one host fact the core reads).
Conditionals on the processor (__x86_64__, __aarch64__, ...) appear only in
the hosts' folders, the dispatch machinery (src/core/dispatch/), the vector
variants of each tier (*_avx2.cpp, *_avx512.cpp), the files that hold a
folder's variant table (VARIANT_TABLES), and the inline SSE2 paths of tavo/memchr.hpp (the short byte
search) and tavo/hash_map.hpp (the tag match).

Usage: check_layers.py [ROOT]      check the tree at ROOT (default: the repo)
       check_layers.py --self-test prove the check reports what it should
"""

import os
import re
import subprocess
import sys
import tempfile

RANKS = {
    "core": 0,
    "alloc": 1,
    "sys": 2,
    "unwind": 2.5,
    "symbolize": 2.5,
    "std": 3,
}
SOURCE_EXTS = (".h", ".hpp", ".hh", ".inc", ".ipp", ".c", ".cc", ".cpp", ".cxx", ".S", ".s")
ABI_RE = re.compile(r"^\s*namespace\s+tavo::inline\s+TAVO_ABI\b")
TAG_RE = re.compile(r"^\s*//\s*layer:\s*(\w+)\s*$")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITIONAL_RE = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif|elifdef|elifndef)\b(.*)")
PLATFORM_RE = re.compile(r"\b(__linux__|__linux|__APPLE__|__MACH__)\b")
PROCESSOR_RE = re.compile(r"\b(__x86_64__|__x86_64|__amd64__|__amd64|__i386__|__aarch64__|__arm64__|__arm__)\b")
HOST_DIRS = ("src/sys/linux/", "src/sys/darwin/")
# Files outside sys that read a host's header: header-only facts, no call into sys.
HOST_READERS = ("src/core/detect/os_state.hpp",)
# Where a processor may be named besides the hosts' folders.
PROCESSOR_PLACES = ("src/core/dispatch/",)
# The files of a tier's vector variants, compiled for its instructions.
TIER_SUFFIXES = ("_avx2.cpp", "_avx512.cpp")
VARIANT_TABLES = (
    "src/core/slice/memchr.cpp",
    "src/core/str/find_wide.cpp",
    "src/core/str/utf8_simd.cpp",
    "src/alloc/collections/btree_search.hpp",
    "src/alloc/collections/btree_search.cpp",
    "include/tavo/memchr.hpp",
    "include/tavo/hash_map.hpp",
)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text)
    return text.split("//", 1)[0]


class Checker:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.src = os.path.join(self.root, "src")
        self.include = os.path.join(self.root, "include")
        self.tags = {}
        self.errors = []

    def rel(self, path):
        return os.path.relpath(path, self.root)

    def error(self, path, line, message):
        self.errors.append((self.rel(path), line, message))

    def header_tag(self, path):
        """The layer a public header declares, or None."""
        if path not in self.tags:
            tag = None
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    for _, line in zip(range(5), f):
                        m = TAG_RE.match(line)
                        if m:
                            tag = m.group(1)
                            break
            except OSError:
                pass
            self.tags[path] = tag
        return self.tags[path]

    def layer_of(self, path):
        """Layer of a project file, or None when it is not a layered file."""
        path = os.path.normpath(path)
        if path.startswith(self.src + os.sep):
            first = os.path.relpath(path, self.src).split(os.sep)[0]
            return first if first in RANKS else None
        if path.startswith(self.include + os.sep):
            tag = self.header_tag(path)
            return tag if tag in RANKS else None
        return None

    def resolve(self, including, delim, name):
        """Path of the project header an include names, or None for others."""
        candidates = []
        if delim == '"':
            candidates.append(os.path.join(os.path.dirname(including), name))
        first = name.split("/")[0]
        if first in RANKS:
            candidates.append(os.path.join(self.src, name))
        if first == "tavo":
            candidates.append(os.path.join(self.include, name))
        for c in candidates:
            if os.path.isfile(c):
                return os.path.normpath(c)
        # A not-yet-written src/<layer>/ header still has a known layer; but
        # <sys/types.h> and friends are the system's, not ours.
        if first in RANKS and delim == '"':
            return os.path.normpath(os.path.join(self.src, name))
        return None

    def reaches_version(self, path, seen=None):
        """Whether a file includes <tavo/version.hpp>, directly or through project headers."""
        if seen is None:
            seen = set()
        path = os.path.normpath(path)
        if path in seen:
            return False
        seen.add(path)
        if path == os.path.join(self.include, "tavo", "version.hpp"):
            return True
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            return False
        rel = self.rel(path).replace(os.sep, "/")
        host = self.host_of(rel) or HOST_DIRS[0]
        for line in text.splitlines():
            m = INCLUDE_RE.match(line)
            if not m:
                continue
            name = m.group(2)
            if name == "tavo/detail/host.hpp":  # written by CMake; opens with <tavo/config.hpp>
                return True
            if m.group(1) == '"' and name.startswith("host/"):
                target = os.path.join(self.root, host, name)
            else:
                target = self.resolve(path, m.group(1), name)
            if target and os.path.isfile(target) and self.reaches_version(target, seen):
                return True
        return False

    def host_of(self, rel):
        """The host folder a root-relative path lies in, or None."""
        return next((h for h in HOST_DIRS if rel.startswith(h)), None)

    def processor_allowed(self, rel):
        return (self.host_of(rel) is not None or rel.startswith(PROCESSOR_PLACES)
                or rel.endswith(TIER_SUFFIXES) or rel in VARIANT_TABLES)

    def check_file(self, path, layer):
        rel = self.rel(path).replace(os.sep, "/")
        in_sys = rel.startswith("src/sys/")
        host = self.host_of(rel)
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        # Without the macro, `namespace tavo::inline TAVO_ABI` silently names a namespace
        # "TAVO_ABI": the file must see <tavo/version.hpp>.
        abi = next((n for n, line in enumerate(lines, 1) if ABI_RE.search(line)), None)
        if abi is not None and not self.reaches_version(path):
            self.error(path, abi, "opens the ABI namespace without including <tavo/version.hpp> "
                       "(directly or through a project header)")
        for n, line in enumerate(lines, 1):
            m = INCLUDE_RE.match(line)
            if m:
                name = m.group(2)
                if (m.group(1) == '"' and name.startswith("host/") and not in_sys
                        and rel not in HOST_READERS):
                    self.error(path, n, f"a host's header {name} included outside src/sys/")
                named = next((h for h in HOST_DIRS if name.startswith(h[len("src/"):])), None)
                if named is not None and named != host:
                    self.error(path, n, f"{name} included from outside its host's folder")
                target = self.resolve(path, m.group(1), m.group(2))
                if target is None:
                    continue
                tlayer = self.layer_of(target)
                if tlayer is not None and RANKS[tlayer] > RANKS[layer]:
                    self.error(path, n, f"{layer} file includes {tlayer} header {m.group(2)}")
                continue
            m = CONDITIONAL_RE.match(line)
            if m:
                cond = strip_comments(m.group(1))
                p = PLATFORM_RE.search(cond)
                if p and host is None:
                    self.error(path, n, f"platform conditional on {p.group(1)} outside the hosts' "
                               "folders (src/sys/linux/, src/sys/darwin/)")
                p = PROCESSOR_RE.search(cond)
                if p and not self.processor_allowed(rel):
                    self.error(path, n, f"processor conditional on {p.group(1)} outside the "
                               "places for processor code")

    def run(self):
        for top in (self.src, self.include):
            for dirpath, dirnames, filenames in os.walk(top):
                dirnames.sort()
                for fn in sorted(filenames):
                    if not fn.endswith(SOURCE_EXTS):
                        continue
                    path = os.path.join(dirpath, fn)
                    if top == self.include:
                        tag = self.header_tag(path)
                        if tag is None:
                            self.error(path, 1, "public header has no '// layer: <name>' line "
                                       "in its first 5 lines")
                            continue
                        if tag not in RANKS:
                            self.error(path, 1, f"unknown layer '{tag}'")
                            continue
                        layer = tag
                    else:
                        layer = self.layer_of(path)
                        if layer is None:
                            self.error(path, 1, "file is in no layer directory under src/ "
                                       f"({', '.join(RANKS)})")
                            continue
                    self.check_file(path, layer)
        return self.errors


def main_check(root):
    errors = Checker(root).run()
    for path, line, message in errors:
        print(f"{path}:{line}: {message}")
    if errors:
        print(f"check_layers: {len(errors)} violation(s)", file=sys.stderr)
        return 1
    return 0


# --- self-test -------------------------------------------------------------
# Each case is a small tree and the exact (path, line) of every violation the
# check must report: nothing more, nothing less.
CASES = [
    ("clean tree", {
        "src/core/fmt/a.cpp": '#include "core/fmt/a.hpp"\n#include <cstdint>\n#include <sys/types.h>\n',
        "src/core/fmt/a.hpp": '#include "b.hpp"\n',
        "src/core/fmt/b.hpp": "",
        "src/alloc/vec.cpp": '#include "../core/fmt/a.hpp"\n#include <tavo/fmt.hpp>\n',
        "src/sys/unix/fd.cpp": '#include "sys/macos/mach.hpp"\n#include "host/fd.hpp"\n',
        "src/sys/macos/mach.hpp": '#include "host/mach.hpp"\n',
        "src/sys/linux/host/mach.hpp": '#ifdef __linux__\n#endif\n#if defined(__x86_64__)\n#endif\n',
        "src/sys/darwin/mach.cpp": '#include "sys/darwin/sdk.hpp"\n#if defined(__APPLE__)\n#endif\n',
        "src/sys/darwin/sdk.hpp": "",
        "src/core/dispatch/lanes.hpp": "#if defined(__x86_64__)\n#endif\n",
        "src/core/slice/memchr_avx2.cpp": "#if defined(__x86_64__)\n#endif\n",
        "src/core/slice/memchr_avx512.cpp": "#if defined(__x86_64__)\n#endif\n",
        "src/core/slice/memchr.cpp": "#ifdef __aarch64__\n#endif\n",
        "src/unwind/eh.cpp": '#include "sys/unix/fd.hpp"\n#include "symbolize/dwarf.hpp"\n',
        "src/core/detect/os_state.hpp": '#include "host/cpu_state.hpp"\n',
        "src/unwind/catch.S": '#include "unwind/eh.hpp"\n',
        "src/std/io.cpp": '#include "unwind/eh.hpp"\n#include <tavo/io.hpp>\n#endif // __linux__\n',
        "include/tavo/fmt.hpp": "// Formatting.\n// layer: core\n#pragma once\n",
        "include/tavo/io.hpp": '// layer: std\n#include "fmt.hpp"\n',
        "tests/core/t.cpp": '#include "std/io.hpp"\n#ifdef __linux__\n#endif\n',
    }, []),
    ("upward includes", {
        "src/core/a.cpp": '#include <cstddef>\n#include "alloc/vec.hpp"\n',
        "src/core/b.cpp": '#include "std/io.hpp"\n#include "unwind/eh.hpp"\n',
        "src/alloc/c.cpp": '#include "sys/unix/fd.hpp"\n',
        "src/sys/unix/d.cpp": '#include "symbolize/dwarf.hpp"\n',
        "src/symbolize/e.cpp": '#include "std/thread.hpp"\n',
        "src/alloc/f.cpp": '#include "../std/io.hpp"\n',
        "src/std/io.hpp": "",
    }, [("src/core/a.cpp", 2), ("src/core/b.cpp", 1), ("src/core/b.cpp", 2),
        ("src/alloc/c.cpp", 1), ("src/sys/unix/d.cpp", 1), ("src/symbolize/e.cpp", 1),
        ("src/alloc/f.cpp", 1)]),
    ("public headers", {
        "include/tavo/untagged.hpp": "#pragma once\n",
        "include/tavo/late.hpp": "\n\n\n\n\n// layer: core\n",
        "include/tavo/bogus.hpp": "// layer: gui\n",
        "include/tavo/fmt.hpp": "// layer: core\n#include <tavo/io.hpp>\n#include \"io.hpp\"\n",
        "include/tavo/io.hpp": "// layer: std\n",
        "src/core/g.cpp": "#include <tavo/io.hpp>\n",
    }, [("include/tavo/untagged.hpp", 1), ("include/tavo/late.hpp", 1),
        ("include/tavo/bogus.hpp", 1), ("include/tavo/fmt.hpp", 2),
        ("include/tavo/fmt.hpp", 3), ("src/core/g.cpp", 1)]),
    ("platform conditionals", {
        "src/std/a.cpp": "#ifdef __linux__\n#endif\n#if defined(__APPLE__) && 1\n#endif\n",
        "src/core/b.cpp": "#  if __APPLE__\n#  elif defined(__linux)\n#endif\n",
        "include/tavo/c.hpp": "// layer: std\n#ifndef __MACH__\n#endif\n",
    }, [("src/std/a.cpp", 1), ("src/std/a.cpp", 3), ("src/core/b.cpp", 1),
        ("src/core/b.cpp", 2), ("include/tavo/c.hpp", 2)]),
    ("processor conditionals", {
        "src/std/a.cpp": "#if defined(__x86_64__)\n#endif\n",
        "src/core/str/other.cpp": "#ifdef __aarch64__\n#elif __i386__\n#endif\n",
        "src/sys/unix/c.hpp": "#if defined(__x86_64__) // the OS is not the host\n#endif\n",
        "include/tavo/d.hpp": "// layer: core\n#ifndef __x86_64__\n#endif\n",
        "src/core/str/e_avx512.hpp": "#if defined(__x86_64__) // a tier's file is a .cpp\n#endif\n",
    }, [("src/std/a.cpp", 1), ("src/core/str/other.cpp", 1), ("src/core/str/other.cpp", 2),
        ("src/sys/unix/c.hpp", 1), ("include/tavo/d.hpp", 2), ("src/core/str/e_avx512.hpp", 1)]),
    ("hosts' folders", {
        "src/sys/unix/a.cpp": '#include "sys/linux/fs.hpp"\n#if defined(__APPLE__)\n#endif\n',
        "src/std/b.cpp": '#include "host/socket.hpp"\n',
        "src/sys/linux/c.cpp": '#include "sys/darwin/sdk.hpp"\n#include "sys/linux/d.hpp"\n',
        "src/sys/linux/d.hpp": "",
        "src/sys/macos/e.hpp": "#ifdef __linux__\n#endif\n",
    }, [("src/sys/unix/a.cpp", 1), ("src/sys/unix/a.cpp", 2), ("src/std/b.cpp", 1),
        ("src/sys/linux/c.cpp", 1), ("src/sys/macos/e.hpp", 1)]),
    ("file outside the layers", {
        "src/misc/x.cpp": "",
        "src/y.cpp": "",
    }, [("src/misc/x.cpp", 1), ("src/y.cpp", 1)]),
]

LINE_RE = re.compile(r"^(\S+?):(\d+): (.*)$")


def self_test():
    failures = []
    for title, files, expected in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            for rel, text in files.items():
                path = os.path.join(tmp, rel)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
            # Run as a separate process so the exit status is tested too.
            proc = subprocess.run([sys.executable, os.path.abspath(__file__), tmp],
                                  capture_output=True, text=True)
        got = []
        for line in proc.stdout.splitlines():
            m = LINE_RE.match(line)
            if not m:
                failures.append(f"{title}: unparsable output line {line!r}")
                continue
            got.append((m.group(1), int(m.group(2))))
        want_status = 1 if expected else 0
        if proc.returncode != want_status:
            failures.append(f"{title}: exit status {proc.returncode}, want {want_status}")
        if sorted(got) != sorted(expected):
            failures.append(f"{title}: reported {sorted(got)}, want {sorted(expected)}\n"
                            f"{proc.stdout}")
    # The message format is part of the interface (editors jump to path:line).
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "src/core"))
        with open(os.path.join(tmp, "src/core/m.cpp"), "w") as f:
            f.write('#include "std/io.hpp"\n')
        out = subprocess.run([sys.executable, os.path.abspath(__file__), tmp],
                             capture_output=True, text=True).stdout.strip()
        want = "src/core/m.cpp:1: core file includes std header std/io.hpp"
        if out != want:
            failures.append(f"message: got {out!r}, want {want!r}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    return main_check(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
