// layer: core
// The decimal digit routine of integer Display: the table of digit pairs and the 64-bit
// renderer (four digits per division, two from the table at a time, never a division by 10).
// Inline, so callers that only want digits pay no call into the library.
#pragma once

#include <array>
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

// The decimal digits of n, written right to left so that they end just before `end` (room for
// 20 digits); returns the first digit.
inline char* dec_digits_u64(std::uint64_t n, char* end) noexcept {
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

} // namespace tavo::fmt::num
