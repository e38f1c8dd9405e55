// macOS writes Mach-O objects. Preprocessor lines only: assembly includes it.
#pragma once

#define TAVO_OBJECT_MACHO 1
