// Assertions of the conversion whose fixed messages are not C++ expressions.
#pragma once

#include <tavo/panic.hpp>

// Panics with "assertion failed: TEXT" unless COND holds.
#define TAVO_FLT_ASSERT(COND, TEXT)                                                                \
  do {                                                                                             \
    if (!(COND)) [[unlikely]]                                                                      \
      ::tavo::panicking::panic("assertion failed: " TEXT, TAVO_HERE());                            \
  } while (0)
