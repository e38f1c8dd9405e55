// Decimal digits of 64-bit integers for the conversions that end with an integer (the
// Dragonbox-style shortest path, the exact expansion): blocks of eight digits, two at a time, so
// the dependent divisions stay few.
#pragma once

#include <cstdint>
#include <cstring>

#include <tavo/config.hpp>
#include <tavo/num.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::digits {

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

// 10^0 .. 10^19: the float parser's table.
inline constexpr const std::uint64_t (&POW10)[20] = num::detail::INT_POW10;

inline unsigned decimal_len(std::uint64_t v) noexcept {
  // floor(log10(2) · bit length) is the length or one less.
  unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(v | 1));
  unsigned guess = (bits * 1233) >> 12;
  return guess + (v >= POW10[guess]);
}

inline void write2(unsigned v, char* out) noexcept {
  std::memcpy(out, &PAIRS.c[2 * v], 2);
}

// Exactly eight digits of v < 10^8.
inline void write8(std::uint32_t v, char* out) noexcept {
  std::uint32_t hi = v / 10000, lo = v % 10000;
  write2(hi / 100, out);
  write2(hi % 100, out + 2);
  write2(lo / 100, out + 4);
  write2(lo % 100, out + 6);
}

// Exactly `len` digits of v (v < 10^len), with leading zeros, into out[0, len).
inline void write_padded(std::uint64_t v, char* out, unsigned len) noexcept {
  while (len > 8) {
    len -= 8;
    write8(static_cast<std::uint32_t>(v % 100000000), out + len);
    v /= 100000000;
  }
  auto w = static_cast<std::uint32_t>(v);
  while (len >= 2) {
    len -= 2;
    write2(w % 100, out + len);
    w /= 100;
  }
  if (len == 1) out[0] = static_cast<char>('0' + w);
}

// Exactly `len` digits of v < 10^len, len <= 38.
inline void write_padded(u128 v, char* out, unsigned len) noexcept {
  if (len <= 19) {
    write_padded(static_cast<std::uint64_t>(v), out, len);
    return;
  }
  u128 hi = v / POW10[19];
  write_padded(static_cast<std::uint64_t>(hi), out, len - 19);
  write_padded(static_cast<std::uint64_t>(v - hi * POW10[19]), out + (len - 19), 19);
}

// The digits of v (exactly decimal_len(v) of them) into out; returns their count.
inline unsigned write(std::uint64_t v, char* out) noexcept {
  unsigned len = decimal_len(v);
  write_padded(v, out, len);
  return len;
}

} // namespace tavo::num::flt2dec::digits
