#!/usr/bin/env python3
"""Check that an installed libtavo states one version everywhere: the macros of
<tavo/version.hpp>, the CMake package's version file, the pkg-config file and the shared
library's SONAME (libtavo.so.0.MINOR while the major version is 0, libtavo.so.MAJOR after), and
that the inline namespace TAVO_ABI is the one that version names.

Usage: check_version.py PREFIX [LIBDIR]     (LIBDIR relative to PREFIX, default lib)
"""

import glob
import os
import re
import subprocess
import sys


def main(argv):
    prefix = argv[1]
    libdir = os.path.join(prefix, argv[2] if len(argv) > 2 else "lib")
    header = open(os.path.join(prefix, "include", "tavo", "version.hpp")).read()
    macro = {k: re.search(rf"#define TAVO_{k} (\w+)", header).group(1)
             for k in ("VERSION_MAJOR", "VERSION_MINOR", "VERSION_PATCH", "ABI")}
    major, minor, patch = (int(macro[f"VERSION_{k}"]) for k in ("MAJOR", "MINOR", "PATCH"))
    version = f"{major}.{minor}.{patch}"
    found = {"version.hpp": version}
    abi = f"v0_{minor}" if major == 0 else f"v{major}"
    soname_want = f"libtavo.so.0.{minor}" if major == 0 else f"libtavo.so.{major}"

    cfg = open(os.path.join(libdir, "cmake", "tavo", "tavoConfigVersion.cmake")).read()
    found["tavoConfigVersion.cmake"] = re.search(r'set\(PACKAGE_VERSION "([^"]+)"\)', cfg).group(1)
    pc = open(os.path.join(libdir, "pkgconfig", "tavo.pc")).read()
    found["tavo.pc"] = re.search(r"^Version: (\S+)$", pc, re.M).group(1)
    lib = os.path.join(libdir, "libtavo.so")
    dyn = subprocess.run(["readelf", "-d", lib], check=True, capture_output=True, text=True).stdout
    soname = re.search(r"Library soname: \[([^\]]+)\]", dyn).group(1)

    bad = [f"{k} says {v}, version.hpp {version}" for k, v in found.items() if v != version]
    if macro["ABI"] != abi:
        bad.append(f"TAVO_ABI is {macro['ABI']}, version {version} names {abi}")
    if soname != soname_want:
        bad.append(f"SONAME is {soname}, version {version} names {soname_want}")
    if not os.path.exists(os.path.join(libdir, soname)):
        bad.append(f"no {soname} installed beside libtavo.so")
    if glob.glob(os.path.join(libdir, "libtavo_testing*")):
        bad.append("libtavo_testing is installed; it is the tests' build, not a product")
    for b in bad:
        print(b)
    if bad:
        return 1
    print(f"version {version}, namespace tavo::{abi}, SONAME {soname}: all agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
