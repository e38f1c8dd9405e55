// layer: core
/// \file
/// Unicode 13.0.0 character properties, full case mappings and the printable test. Every lookup
/// takes any Unicode scalar value; none allocates.
///
/// Example (examples/doc/unicode.cpp):
/// \include unicode.cpp
#pragma once

#include <array>

#include <tavo/config.hpp>

/// Unicode 13.0.0 character data.
namespace tavo::inline TAVO_ABI::unicode {

/// The property sets, one namespace each with `bool lookup(char32_t c) noexcept`: alphabetic,
/// case_ignorable, cased, grapheme_extend, lowercase, n (numeric: general categories Nd, Nl, No),
/// uppercase, white_space, and cc (the control characters, general category Cc).
namespace unicode_data {
/// Declares `namespace name { bool lookup(char32_t c) noexcept; }`: whether `c` has the property
/// `name` in Unicode 13.0.0, as `unicode_data::alphabetic::lookup(c)`.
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
/// Whether `c` is a control character (general category Cc: U+0000..U+001F, U+007F..U+009F).
constexpr bool lookup(char32_t c) noexcept {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
} // namespace cc
} // namespace unicode_data

/// Full case mappings.
namespace conversions {
/// The full lowercase mapping of `c`: one to three characters, unused slots U+0000; (c, 0, 0)
/// when c maps to itself.
TAVO_API std::array<char32_t, 3> to_lower(char32_t c) noexcept;
/// The full uppercase mapping of `c`, in the same form as to_lower ("ß" maps to "SS").
TAVO_API std::array<char32_t, 3> to_upper(char32_t c) noexcept;
} // namespace conversions

/// The printable test behind Debug's escapes.
namespace printable {
/// Whether `c` is printed as itself by Debug, rather than escaped as `\u{...}`.
TAVO_API bool is_printable(char32_t c);
} // namespace printable

} // namespace tavo::unicode
