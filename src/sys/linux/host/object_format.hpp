// Linux writes ELF objects. Preprocessor lines only: assembly includes it.
#pragma once

#define TAVO_OBJECT_MACHO 0
