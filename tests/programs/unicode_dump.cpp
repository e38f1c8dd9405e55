// Prints what the library answers for every Unicode scalar value: for each property the ranges
// of values that have it, and every case mapping that is not the identity. Compared with the
// Unicode data by tools/unicode/check_exhaustive.mjs.
#include <cstdio>

#include <tavo/unicode.hpp>

namespace ud = tavo::unicode::unicode_data;

namespace {

template <class F>
void ranges(const char* name, F has) {
  std::printf("%s", name);
  long start = -1;
  for (long c = 0; c <= 0x110000; ++c) {
    bool in = c < 0x110000 && (c < 0xD800 || c > 0xDFFF) && has(static_cast<char32_t>(c));
    if (in && start < 0) start = c;
    if (!in && start >= 0) {
      std::printf(" %lx-%lx", start, c);
      start = -1;
    }
  }
  std::printf("\n");
}

template <class F>
void mapping(const char* name, F map) {
  for (long c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    auto m = map(static_cast<char32_t>(c));
    if (m[0] == static_cast<char32_t>(c) && m[1] == 0 && m[2] == 0) continue;
    std::printf("%s %lx:", name, c);
    for (char32_t x : m)
      if (x) std::printf(" %x", static_cast<unsigned>(x));
    std::printf("\n");
  }
}

} // namespace

int main() {
  ranges("alphabetic", ud::alphabetic::lookup);
  ranges("case_ignorable", ud::case_ignorable::lookup);
  ranges("cased", ud::cased::lookup);
  ranges("cc", [](char32_t c) { return ud::cc::lookup(c); });
  ranges("grapheme_extend", ud::grapheme_extend::lookup);
  ranges("lowercase", ud::lowercase::lookup);
  ranges("n", ud::n::lookup);
  ranges("uppercase", ud::uppercase::lookup);
  ranges("white_space", ud::white_space::lookup);
  ranges("printable", tavo::unicode::printable::is_printable);
  mapping("lower", tavo::unicode::conversions::to_lower);
  mapping("upper", tavo::unicode::conversions::to_upper);
  return 0;
}
