// Which object file format this build writes, for sources that spell sections and symbols
// themselves (assembly): TAVO_OBJECT_MACHO is 1 for Mach-O (macOS), 0 for ELF (here). Only
// preprocessor lines, so assembly files can include it.
#pragma once

#if defined(__APPLE__)
#define TAVO_OBJECT_MACHO 1
#else
#define TAVO_OBJECT_MACHO 0
#endif
