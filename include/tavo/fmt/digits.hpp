// layer: core
// The digit routines of integer formatting: the table of decimal digit pairs, the decimal
// renderers (four digits per division, two from the table at a time, never a division by 10) and
// the hexadecimal ones (all nibbles at once in a 64-bit word, no branch on the value). Inline, so
// callers that only want digits pay no call into the library.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavo::fmt::num {

// "00", "01", ..., "99": the pair for v starts at byte 2*v.
inline constexpr std::array<char, 200> DEC_DIGITS_LUT = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

inline void write_pair(char* at, unsigned v) noexcept {
  std::memcpy(at, &DEC_DIGITS_LUT[2 * v], 2);
}

namespace detail {
// One loop for both widths: a 32-bit value divides by 10000 with 32-bit multiplications.
template <class U>
inline char* dec_digits(U n, char* end) noexcept {
  char* curr = end;
  while (n >= 10000) {
    auto rem = static_cast<unsigned>(n % 10000);
    n /= 10000;
    curr -= 4;
    write_pair(curr, rem / 100);
    write_pair(curr + 2, rem % 100);
  }
  auto m = static_cast<unsigned>(n);
  if (m >= 100) {
    curr -= 2;
    write_pair(curr, m % 100);
    m /= 100;
  }
  if (m < 10) {
    *--curr = static_cast<char>('0' + m);
  } else {
    curr -= 2;
    write_pair(curr, m);
  }
  return curr;
}

static_assert(std::endian::native == std::endian::little,
              "the digit word is byte-swapped for memory");

// The eight nibbles of v as eight ASCII hexadecimal digits, most significant first in memory.
inline std::uint64_t hex_word(std::uint32_t v, bool upper) noexcept {
  std::uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full; // byte i holds nibble i
  // Bytes of 10 and more carry into bit 4 when 6 is added; they move on to the letters.
  std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  x += 0x3030303030303030ull + letters * (upper ? 7 : 39);
  return __builtin_bswap64(x);
}
} // namespace detail

// The decimal digits of n, written right to left so that they end just before `end` (room for
// 20 digits, 10 for the 32-bit form); returns the first digit.
inline char* dec_digits_u64(std::uint64_t n, char* end) noexcept {
  return detail::dec_digits(n, end);
}
inline char* dec_digits_u32(std::uint32_t n, char* end) noexcept {
  return detail::dec_digits(n, end);
}

// The hexadecimal digits of n without leading zeros (one 0 for zero), ending just before `end`;
// the 16 bytes before `end` (8 for the 32-bit form) are written. Returns the first digit.
inline char* hex_digits_u64(std::uint64_t n, char* end, bool upper) noexcept {
  std::uint64_t hi = detail::hex_word(static_cast<std::uint32_t>(n >> 32), upper);
  std::uint64_t lo = detail::hex_word(static_cast<std::uint32_t>(n), upper);
  std::memcpy(end - 16, &hi, 8);
  std::memcpy(end - 8, &lo, 8);
  return end - ((67 - __builtin_clzll(n | 1)) >> 2);
}
inline char* hex_digits_u32(std::uint32_t n, char* end, bool upper) noexcept {
  std::uint64_t w = detail::hex_word(n, upper);
  std::memcpy(end - 8, &w, 8);
  return end - ((35 - __builtin_clz(n | 1)) >> 2);
}

} // namespace tavo::fmt::num
