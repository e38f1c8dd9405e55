// Which object file format this build writes, for sources that spell sections and symbols
// themselves (assembly): TAVO_OBJECT_MACHO is 1 for Mach-O (macOS), 0 for ELF (Linux), as the
// host's header says. Only preprocessor lines, so assembly files can include it.
#pragma once

#include "host/object_format.hpp"
