// layer: core
// Eight ASCII digits at a time in a 64-bit word, as loaded from memory (the first digit in the
// low byte): the test that all eight are digits, and their value.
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

} // namespace tavo::num::detail
