// layer: core
// Unicode 13.0.0 character properties, full case mappings and the printable test. Every lookup
// takes any Unicode scalar value; none allocates.
#pragma once

#include <array>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::unicode {

namespace unicode_data {
// One set per namespace, as `unicode_data::alphabetic::lookup(c)`.
#define TAVO_UNICODE_PROPERTY(name)                                                                \
  namespace name {                                                                                 \
  TAVO_API bool lookup(char32_t c) noexcept;                                                       \
  }
TAVO_UNICODE_PROPERTY(alphabetic)
TAVO_UNICODE_PROPERTY(case_ignorable)
TAVO_UNICODE_PROPERTY(cased)
TAVO_UNICODE_PROPERTY(grapheme_extend)
TAVO_UNICODE_PROPERTY(lowercase)
TAVO_UNICODE_PROPERTY(n)
TAVO_UNICODE_PROPERTY(uppercase)
TAVO_UNICODE_PROPERTY(white_space)
#undef TAVO_UNICODE_PROPERTY
namespace cc {
// General category Cc needs no table.
constexpr bool lookup(char32_t c) noexcept {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
} // namespace cc
} // namespace unicode_data

namespace conversions {
// The full mapping of c: one to three characters, unused slots U+0000; (c, 0, 0) when c maps
// to itself.
TAVO_API std::array<char32_t, 3> to_lower(char32_t c) noexcept;
TAVO_API std::array<char32_t, 3> to_upper(char32_t c) noexcept;
} // namespace conversions

namespace printable {
TAVO_API bool is_printable(char32_t c);
} // namespace printable

} // namespace tavo::unicode
