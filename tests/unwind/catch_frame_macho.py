#!/usr/bin/env python3
"""The catching frame's Mach-O form: assemble src/unwind/catch_frame.S for x86-64 macOS and read
the object back with the LLVM tools.

It must define ___tavo_try (the C name with Mach-O's underscore) in (__TEXT,__text), refer to
_tavo_eh_personality, carry a compact unwind entry for the whole function with that personality
and an LSDA in (__TEXT,__gcc_except_tab), and the LSDA's one call site must be the indirect call,
landing where the caught flag is set beside the exception object. A dylib linked from it must keep
the entry.

Usage: catch_frame_macho.py SOURCE_ROOT WORK_DIR
"""
import os
import re
import subprocess
import sys

TARGET = "x86_64-apple-macos10.13"
OBJDUMP = "llvm-objdump-14"


def out(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def uleb(data, i):
    value = shift = 0
    while True:
        b = data[i]
        i += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if b < 0x80:
            return value, i


def check(cond, what):
    if not cond:
        print("FAILED: " + what)
        sys.exit(1)


def sections(obj):
    """(segment, section) -> address, from the load commands."""
    found = {}
    text = out(OBJDUMP, "--macho", "--private-headers", obj)
    for m in re.finditer(r"sectname (\S+)\s+segname (\S+)\s+addr (0x[0-9a-f]+)", text):
        found[(m.group(2), m.group(1))] = int(m.group(3), 16)
    return found


def main():
    root, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    obj = os.path.join(work, "catch_frame_macho.o")
    # The macOS host's folder gives the Mach-O spellings, as the build for that target picks it.
    out("clang", "-target", TARGET, "-I", os.path.join(root, "src"),
        "-I", os.path.join(root, "src", "sys", "darwin"), "-c",
        os.path.join(root, "src", "unwind", "catch_frame.S"), "-o", obj)

    secs = sections(obj)
    for want in [("__TEXT", "__text"), ("__TEXT", "__gcc_except_tab"), ("__LD", "__compact_unwind")]:
        check(want in secs, "section %s,%s in %s" % (want + (sorted(secs),)))
    check(not any(s.startswith(".") for _, s in secs), "no ELF section names: %s" % sorted(secs))

    syms = {}
    for line in out("llvm-nm-14", obj).splitlines():
        parts = line.split()
        syms[parts[-1]] = parts[-2]
    check(syms.get("___tavo_try") == "T", "___tavo_try defined and external: %s" % syms)
    check(syms.get("_tavo_eh_personality") == "U", "_tavo_eh_personality referenced: %s" % syms)
    check(set(syms) == {"___tavo_try", "_tavo_eh_personality"}, "no other symbols: %s" % syms)

    # Instruction offsets of the function.
    insns = []
    for line in out(OBJDUMP, "--macho", "-d", "--no-show-raw-insn", obj).splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(.*)$", line)
        if m:
            insns.append((int(m.group(1), 16), m.group(2).strip()))
    code_size = int(re.search(r"__text\s+([0-9a-f]+)", out(OBJDUMP, "-h", obj)).group(1), 16)

    unwind = out(OBJDUMP, "--unwind-info", obj)
    entry = re.search(r"start:\s+0x0 ___tavo_try\s+length:\s+0x([0-9a-f]+)\s+compact encoding:\s+"
                      r"0x([0-9a-f]+)\s+personality function:\s+0x0 _tavo_eh_personality\s+"
                      r"LSDA:\s+0x([0-9a-f]+) __gcc_except_tab", unwind)
    check(entry is not None, "compact unwind entry with personality and LSDA:\n" + unwind)
    check(int(entry.group(1), 16) == code_size, "the entry covers the function")
    encoding = int(entry.group(2), 16)
    check(encoding & 0x40000000, "encoding says the function has an LSDA: %#x" % encoding)
    check((encoding >> 24) & 0xF == 1, "frame-pointer based encoding: %#x" % encoding)
    lsda_addr = int(entry.group(3), 16)
    check(lsda_addr == secs[("__TEXT", "__gcc_except_tab")], "LSDA at the table's start")

    dump = out(OBJDUMP, "--macho", "-s", "--section=__TEXT,__gcc_except_tab", obj)
    data = bytearray()
    for line in dump.splitlines():
        m = re.match(r"([0-9a-f]{8,})\s+((?:[0-9a-f]{2} ?)+)", line)
        if m:
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    check(data[:3] == b"\xff\xff\x01", "LSDA header (no base, no types, ULEB128 sites): %s" % data.hex())
    table_len, i = uleb(data, 3)
    sites = []
    end = i + table_len
    while i < end:
        start, i = uleb(data, i)
        length, i = uleb(data, i)
        pad, i = uleb(data, i)
        action, i = uleb(data, i)
        sites.append((start, length, pad, action))
    check(len(sites) == 1, "one call site: %s" % sites)
    start, length, pad, action = sites[0]
    at = dict(insns)
    offsets = [a for a, _ in insns]
    check(at.get(start, "").startswith("callq\t*%rsi"), "the site starts at the call: %s" % at.get(start))
    check(start + length == offsets[offsets.index(start) + 1], "the site covers just the call")
    check(re.match(r"movl\s+\$1, %edx$", at.get(pad, "")) is not None,
          "the landing pad sets the caught flag: %s" % at.get(pad))
    check(pad not in (start, start + length), "the landing pad is not the normal return")
    check(action == 1, "the site catches")

    lib = os.path.join(work, "libcatch_frame.dylib")
    out("ld64.lld-14", "-dylib", "-arch", "x86_64", "-platform_version", "macos", "10.13", "10.13",
        "-undefined", "dynamic_lookup", "-o", lib, obj)
    info = out(OBJDUMP, "--unwind-info", lib)
    check("Number of personality functions in array:  0x1" in info, "linked personality:\n" + info)
    check(re.search(r"LSDA descriptors:\s+\[0\]: function offset=", info) is not None,
          "linked LSDA:\n" + info)
    print("ok")


if __name__ == "__main__":
    main()
