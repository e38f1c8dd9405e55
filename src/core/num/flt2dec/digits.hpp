// Decimal digits of 64-bit integers, two at a time, for the conversions that end with an
// integer (the Ryu-style shortest path, the exact expansion).
#pragma once

#include <cstdint>

namespace tavo::num::flt2dec::digits {

// "00", "01", ..., "99".
inline constexpr struct Pairs {
  char c[200];
  constexpr Pairs() : c() {
    for (int i = 0; i < 100; ++i) {
      c[2 * i] = static_cast<char>('0' + i / 10);
      c[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
} PAIRS;

inline unsigned decimal_len(std::uint64_t v) noexcept {
  unsigned n = 1;
  while (v >= 10000) {
    v /= 10000;
    n += 4;
  }
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// Exactly `len` digits of v (v < 10^len), with leading zeros, into out[0, len).
inline void write_padded(std::uint64_t v, char* out, unsigned len) noexcept {
  unsigned i = len;
  while (i >= 2) {
    auto r = static_cast<unsigned>(v % 100);
    v /= 100;
    i -= 2;
    out[i] = PAIRS.c[2 * r];
    out[i + 1] = PAIRS.c[2 * r + 1];
  }
  if (i == 1) out[0] = static_cast<char>('0' + v);
}

// The digits of v (exactly decimal_len(v) of them) into out; returns their count.
inline unsigned write(std::uint64_t v, char* out) noexcept {
  unsigned len = decimal_len(v);
  write_padded(v, out, len);
  return len;
}

} // namespace tavo::num::flt2dec::digits
