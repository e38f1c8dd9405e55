// layer: core
// The digit routines of integer formatting: the table of decimal digit pairs, the decimal
// renderers (four digits per division, two from the table at a time, never a division by 10) and
// the hexadecimal one (all nibbles at once in a 64-bit word). Inline, so callers that only want
// digits pay no call into the library.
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

// Eight decimal digits of v (< 10^8) as eight bytes of one word, most significant first in
// memory: the value splits into two halves of four digits, each into two pairs, each pair into
// two digits, all lanes at once; each division is a multiplication by a rounded-up reciprocal,
// exact in its range (v / 100 for v < 10^4, v / 10 for v < 100).
inline std::uint64_t dec_word(std::uint32_t v) noexcept {
  std::uint64_t merged = (v / 10000) | (std::uint64_t(v % 10000) << 32);
  std::uint64_t hundreds = ((merged * 10486) >> 20) & 0x0000007F0000007Full;
  std::uint64_t pairs = ((merged - 100 * hundreds) << 16) + hundreds;
  std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
  std::uint64_t digits = tens + ((pairs - 10 * tens) << 8);
  return digits + 0x3030303030303030ull;
}

// The number of decimal digits of n (1 for zero): the bit length gives the count or one less.
inline unsigned dec_len(std::uint64_t n) noexcept {
  // Entry 0 is 0, not 1, so that values below 8 count one digit.
  static constexpr std::uint64_t POW10[20] = {0,
                                              10,
                                              100,
                                              1000,
                                              10000,
                                              100000,
                                              1000000,
                                              10000000,
                                              100000000,
                                              1000000000,
                                              10000000000,
                                              100000000000,
                                              1000000000000,
                                              10000000000000,
                                              100000000000000,
                                              1000000000000000,
                                              10000000000000000,
                                              100000000000000000,
                                              1000000000000000000,
                                              10000000000000000000u};
  unsigned t = (static_cast<unsigned>(64 - __builtin_clzll(n | 1)) * 1233) >> 12;
  return t + (n >= POW10[t]);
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

// The same digits as dec_digits_u64 and dec_digits_u32, in constant time: every digit position is
// rendered, the 20 bytes before `end` (10 for the 32-bit form) are written, and no branch depends
// on the value, so mixed lengths cost no mispredicted jumps.
inline char* dec_digits_swar_u64(std::uint64_t n, char* end) noexcept {
  std::uint64_t upper = n / 100000000;
  auto low = static_cast<std::uint32_t>(n - upper * 100000000);
  auto top = static_cast<std::uint32_t>(upper / 100000000); // below 1845
  auto mid = static_cast<std::uint32_t>(upper - std::uint64_t(top) * 100000000);
  write_pair(end - 20, top / 100);
  write_pair(end - 18, top % 100);
  std::uint64_t m = detail::dec_word(mid), l = detail::dec_word(low);
  std::memcpy(end - 16, &m, 8);
  std::memcpy(end - 8, &l, 8);
  return end - detail::dec_len(n);
}
inline char* dec_digits_swar_u32(std::uint32_t n, char* end) noexcept {
  std::uint32_t top = n / 100000000; // below 43
  std::uint64_t l = detail::dec_word(n - top * 100000000);
  write_pair(end - 10, top);
  std::memcpy(end - 8, &l, 8);
  return end - detail::dec_len(n);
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
