// layer: core
/// \file
/// The digit routines of integer formatting: the table of decimal digit pairs, the decimal
/// renderers (four digits per division, two from the table at a time, never a division by 10; the
/// 32-bit one assembles the digits of the value's length class in a word and stores it once) and
/// the hexadecimal ones (a table of byte pairs, assembled likewise). Inline, so callers that only
/// want digits pay no call into the library.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tavo/version.hpp>

/// Number formatting: the digit routines, and the operations behind the numbers' Display and
/// Debug (tavo/fmt/traits.hpp, tavo/fmt/float.hpp).
namespace tavo::inline TAVO_ABI::fmt::num {

/// The decimal digit pairs "00", "01", ..., "99": the pair for v starts at byte 2*v.
inline constexpr std::array<char, 200> DEC_DIGITS_LUT = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

/// The two digits of v < 100 at `at`.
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
              "the digit words are assembled for little-endian memory");

// Digits as little-endian words: the two digits of v < 100, the four of v < 10^4, the eight of
// v < 10^8 (leading zeros kept), most significant first in memory.
inline std::uint32_t dec_pair_word(std::uint32_t v) noexcept {
  std::uint16_t p;
  std::memcpy(&p, &DEC_DIGITS_LUT[2 * v], 2);
  return p;
}
inline std::uint32_t dec_word4(std::uint32_t v) noexcept {
  return dec_pair_word(v / 100) | dec_pair_word(v % 100) << 16;
}
inline std::uint64_t dec_word8(std::uint32_t v) noexcept {
  return dec_word4(v / 10000) | std::uint64_t(dec_word4(v % 10000)) << 32;
}

// "00", "01", ..., "ff" (and "FF"): the pair for byte b starts at 2*b.
template <bool Upper>
inline constexpr std::array<char, 512> HEX_PAIRS = [] {
  const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::array<char, 512> t{};
  for (int i = 0; i < 256; ++i) {
    t[2 * i] = digits[i >> 4];
    t[2 * i + 1] = digits[i & 15];
  }
  return t;
}();

inline std::uint32_t hex_pair_word(std::uint32_t byte, bool upper) noexcept {
  std::uint16_t p;
  std::memcpy(&p, (upper ? HEX_PAIRS<true> : HEX_PAIRS<false>).data() + 2 * byte, 2);
  return p;
}
// The four digits of v < 2^16, and the eight of any v, most significant first in memory.
inline std::uint32_t hex_word4(std::uint32_t v, bool upper) noexcept {
  return hex_pair_word(v >> 8, upper) | hex_pair_word(v & 0xFF, upper) << 16;
}
inline std::uint64_t hex_word8(std::uint32_t v, bool upper) noexcept {
  return hex_word4(v >> 16, upper) | std::uint64_t(hex_word4(v & 0xFFFF, upper)) << 32;
}
} // namespace detail

/// The decimal digits of n, ending just before `end` (which has room for 20 digits before it);
/// returns the first digit.
inline char* dec_digits_u64(std::uint64_t n, char* end) noexcept {
  return detail::dec_digits(n, end);
}
/// The decimal digits of n, ending just before `end`; the 16 bytes before `end` may be written.
/// Returns the first digit.
inline char* dec_digits_u32(std::uint32_t n, char* end) noexcept {
  // The digits of the length class are built in registers and stored at once: a sink that
  // copies them then reads from one store, which the processor forwards, where digits stored two
  // at a time stall the copy.
  unsigned len;
  if (n < 100) {
    std::uint16_t w = static_cast<std::uint16_t>(detail::dec_pair_word(n));
    std::memcpy(end - 2, &w, 2);
    len = 1 + (n >= 10);
  } else if (n < 10000) {
    std::uint32_t w = detail::dec_word4(n);
    std::memcpy(end - 4, &w, 4);
    len = 3 + (n >= 1000);
  } else if (n < 1000000) {
    std::uint32_t high = n / 10000;
    std::uint64_t w = std::uint64_t(detail::dec_pair_word(high)) << 16 |
                      std::uint64_t(detail::dec_word4(n - high * 10000)) << 32;
    std::memcpy(end - 8, &w, 8);
    len = 5 + (n >= 100000);
  } else if (n < 100000000) {
    std::uint64_t w = detail::dec_word8(n);
    std::memcpy(end - 8, &w, 8);
    len = 7 + (n >= 10000000);
  } else {
    std::uint32_t high = n / 100000000;
    // One 16-byte store of both words.
    using Words = std::uint64_t __attribute__((vector_size(16)));
    Words w = {std::uint64_t(detail::dec_pair_word(high)) << 48,
               detail::dec_word8(n - high * 100000000)};
    std::memcpy(end - 16, &w, 16);
    len = 9 + (n >= 1000000000);
  }
  // Tells the compiler the bound, so that a sink's copy of the digits can be inlined.
  if (len > 10) __builtin_unreachable();
  return end - len;
}

/// The hexadecimal digits of n without leading zeros (one 0 for zero), lowercase or `upper`,
/// ending just before `end`; the 8 bytes before `end` may be written. Returns the first digit.
inline char* hex_digits_u32(std::uint32_t n, char* end, bool upper) noexcept {
  // Like the decimal one, the digits of a length class are assembled in a word (from the table
  // of byte pairs, which measured faster than spreading the nibbles in a word) and stored at once.
  unsigned len;
  if (n < 0x100) {
    std::uint16_t w = static_cast<std::uint16_t>(detail::hex_pair_word(n, upper));
    std::memcpy(end - 2, &w, 2);
    len = 1 + (n >= 0x10);
  } else if (n < 0x10000) {
    std::uint32_t w = detail::hex_word4(n, upper);
    std::memcpy(end - 4, &w, 4);
    len = 3 + (n >= 0x1000);
  } else {
    std::uint64_t w = detail::hex_word8(n, upper);
    std::memcpy(end - 8, &w, 8);
    len = static_cast<unsigned>(35 - __builtin_clz(n)) >> 2;
  }
  if (len > 8) __builtin_unreachable();
  return end - len;
}
/// The hexadecimal digits of n as hex_digits_u32 writes them; the 16 bytes before `end` may be
/// written.
inline char* hex_digits_u64(std::uint64_t n, char* end, bool upper) noexcept {
  if (n >> 32 == 0) return hex_digits_u32(static_cast<std::uint32_t>(n), end, upper);
  using Words = std::uint64_t __attribute__((vector_size(16)));
  Words w = {detail::hex_word8(static_cast<std::uint32_t>(n >> 32), upper),
             detail::hex_word8(static_cast<std::uint32_t>(n), upper)};
  std::memcpy(end - 16, &w, 16);
  unsigned len = static_cast<unsigned>(67 - __builtin_clzll(n)) >> 2;
  if (len > 16) __builtin_unreachable();
  return end - len;
}

} // namespace tavo::fmt::num
