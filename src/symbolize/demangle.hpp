// Symbol names: the language's own mangled form, demangled here, and C++ names through the C++
// runtime's demangler.
#pragma once

#include <tavo/vec.hpp>

#include "symbolize/bytes.hpp"

namespace tavo::inline TAVO_ABI::symbolize::detail {

// A demangled name: the text, and the length of its form without the trailing hash segment.
struct Demangled {
  Vec<char> text;
  usize alternate_len = 0;
};

// Demangles a name of the language ("_ZN" path segments "E", optionally ending in a
// "h<16 hex digits>" hash segment; with one more leading underscore on Mach-O) or, failing
// that, a C++ name. False when the name is neither.
TAVO_API bool demangle(Bytes name, Demangled& out);
// The language's form alone.
TAVO_API bool demangle_tavo(Bytes name, Demangled& out);

} // namespace tavo::symbolize::detail
