// layer: core
/// \file
/// The library's version, and the inline namespace that carries it into every symbol.
///
/// While the major version is 0, every release that breaks the ABI changes the minor version,
/// and with it the shared library's SONAME (libtavo.so.0.1) and the inline namespace (v0_1):
/// objects built against two incompatible versions then fail to link instead of meeting at
/// run time. Users spell names tavo::...; the namespace shows only in symbols and demangled
/// frames. CMake reads the three numbers from this file, and checks TAVO_ABI against them.
///
/// Example (examples/doc/config.cpp):
/// \include config.cpp
#pragma once

// CMake reads these lines as they stand (`#define NAME number`, nothing after it).
/// The major version: 0 while the ABI is still settling.
#define TAVO_VERSION_MAJOR 0
/// The minor version: a new one for every ABI break while the major version is 0.
#define TAVO_VERSION_MINOR 1
/// The patch version: releases that keep the ABI.
#define TAVO_VERSION_PATCH 0

/// The inline namespace of this ABI: `namespace tavo::inline TAVO_ABI {`.
#define TAVO_ABI v0_1
