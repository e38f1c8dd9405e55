// layer: core
/// \file
/// Eight ASCII digits at a time in a 64-bit word, as loaded from memory (the first digit in the
/// low byte): the test that all eight are digits, their value, and where the digits of a block
/// end and the value of those before. Machinery of the number parsers (tavo/num.hpp), all in
/// `detail`: no user API.
///
/// Example (examples/doc/num.cpp):
/// \include num.cpp
#pragma once

#include <cstdint>
#include <cstring>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::num::detail {

inline std::uint64_t load8(const void* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Each byte has high nibble 3 before and after adding 6 (which lifts ':' to '?' into
// 0x40-0x45; a byte that could carry into the next fails the first test).
inline bool eight_digits(std::uint64_t v) noexcept {
  constexpr std::uint64_t HI = 0xF0F0F0F0F0F0F0F0, THREES = 0x3030303030303030;
  return (v & HI) == THREES && ((v + 0x0606060606060606) & HI) == THREES;
}

// The value of eight digits, the first the most significant: pairs, then quads, then the two
// quads, each step a multiply-and-add within wider lanes.
inline std::uint32_t eight_digits_value(std::uint64_t v) noexcept {
  v -= 0x3030303030303030;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFF;
  return static_cast<std::uint32_t>(v * 10000 + (v >> 32));
}

// The high bit of every byte of v that is not an ASCII digit; exact up to and including the
// first such byte, which no carry or borrow reaches (the bytes below it are digits).
inline std::uint64_t non_digit_bytes(std::uint64_t v) noexcept {
  return ((v - 0x3030303030303030) | (v + 0x4646464646464646)) & 0x8080808080808080;
}

// The value of the first n digits of v (n < 8): moved to the top bytes over '0's, they are the
// value of eight digits. n = 0 gives 0 (the shift is split so that it stays below 64).
inline std::uint32_t leading_digits_value(std::uint64_t v, unsigned n) noexcept {
  v = ((v << (8 * (7 - n))) << 8) | (0x3030303030303030 >> (8 * n));
  return eight_digits_value(v);
}

} // namespace tavo::num::detail
