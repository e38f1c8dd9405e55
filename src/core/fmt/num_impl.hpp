// Internals shared by the integer formatting files (num_dec.cpp, num_radix.cpp, num_exp.cpp):
// the digit-pair table (from digits.hpp), the 64-bit block renderer and the division by 10^19 of
// the 128-bit decimal path, and the radix digit check. Tests reach the checked helpers through this
// header.
#pragma once

#include <array>
#include <cstring>

#include <tavo/fmt/core.hpp>
#include <tavo/fmt/digits.hpp>
#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt::num::detail {

using num::DEC_DIGITS_LUT;
using num::write_pair;

// The decimal buffer: the longest 128-bit value has 39 digits.
inline constexpr usize DEC_BUF_LEN = 39;

// Renders n (< 10^19) right to left ending before buf[*curr], moving *curr to the first digit.
// `buf` has DEC_BUF_LEN bytes; *curr must leave room for 19 digits, which is checked.
void parse_u64_into(std::uint64_t n, char* buf, usize* curr);

struct DivRem1e19 {
  u128 quot;
  std::uint64_t rem;
};
// n = quot * 10^19 + rem, by shifting and subtracting (no general 128-bit division).
DivRem1e19 udiv_1e19(u128 n) noexcept;

[[noreturn]] TAVO_COLD void radix_digit_fail(std::uint8_t max, std::uint8_t x);

template <Radix R>
struct GenericRadix;
template <>
struct GenericRadix<Radix::Binary> {
  static constexpr std::uint8_t BASE = 2;
  static constexpr unsigned SHIFT = 1;
  static constexpr const char* DIGITS = "01";
  static constexpr Str PREFIX = "0b";
};
template <>
struct GenericRadix<Radix::Octal> {
  static constexpr std::uint8_t BASE = 8;
  static constexpr unsigned SHIFT = 3;
  static constexpr const char* DIGITS = "01234567";
  static constexpr Str PREFIX = "0o";
};
template <>
struct GenericRadix<Radix::LowerHex> {
  static constexpr std::uint8_t BASE = 16;
  static constexpr unsigned SHIFT = 4;
  static constexpr const char* DIGITS = "0123456789abcdef";
  static constexpr Str PREFIX = "0x";
};
template <>
struct GenericRadix<Radix::UpperHex> {
  static constexpr std::uint8_t BASE = 16;
  static constexpr unsigned SHIFT = 4;
  static constexpr const char* DIGITS = "0123456789ABCDEF";
  static constexpr Str PREFIX = "0x"; // the prefix stays lower-case
};

// The ASCII digit of x in radix R. The rendering loop only passes values below the base, so
// there the check folds away.
template <Radix R>
inline char radix_digit(std::uint8_t x) {
  using G = GenericRadix<R>;
  if (x >= G::BASE) [[unlikely]]
    radix_digit_fail(G::BASE - 1, x);
  return G::DIGITS[x];
}

} // namespace tavo::fmt::num::detail
