// The vector byte search, written once over the vector width: S is a lane type of
// core/dispatch/lanes.hpp (Sse2 in memchr.cpp, Avx2 in memchr_avx2.cpp, Avx512 in
// memchr_avx512.cpp). Four vectors per
// step over aligned blocks; the ragged ends are covered by unaligned loads that overlap the
// aligned part, so no byte outside the text is read. Texts of up to 64 bytes take the short path
// of memchr.hpp instead.
//
// Everything here has internal linkage: this header is also compiled for AVX2 and AVX-512 (the
// *_avx2.cpp and *_avx512.cpp files), and no inline function of external linkage may be emitted
// there, since the linker could then pick that copy for processors without them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dispatch/lanes.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::memchr::detail {

// The variants, defined in memchr.cpp, memchr_avx2.cpp and memchr_avx512.cpp; NONE when absent.
std::size_t memchr_sse2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;
std::size_t memrchr_sse2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;
std::size_t memchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;
std::size_t memrchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;
std::size_t memchr_avx512(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;
std::size_t memrchr_avx512(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept;

namespace {

constexpr std::size_t VNONE = ~std::size_t(0);

inline std::size_t low_bit(std::uint64_t m) {
  return std::size_t(__builtin_ctzll(m));
}
inline std::size_t high_bit(std::uint64_t m) {
  return std::size_t(63 - __builtin_clzll(m));
}

// The main loops read whole cache lines; the first and last 64 bytes are read unaligned.
constexpr std::size_t LINE = 64;

// First x in t[0..n), n >= LINE.
template <class S>
std::size_t find_forward(std::uint8_t x, const std::uint8_t* t, std::size_t n) {
  constexpr std::size_t W = S::W;
  const typename S::V vx = S::splat(x);
  for (std::size_t k = 0; k < LINE; k += W)
    if (std::uint64_t m = S::mask(S::eq(S::loadu(t + k), vx))) return k + low_bit(m);
  std::size_t i = LINE - (reinterpret_cast<std::uintptr_t>(t) & (LINE - 1));
  while (i + 4 * W <= n) {
    const std::uint8_t* p = t + i;
    auto a = S::load(p), b = S::load(p + W), c = S::load(p + 2 * W), d = S::load(p + 3 * W);
    if (S::mask(S::eq_any(vx, a, b, c, d))) {
      if (std::uint64_t m = S::mask(S::eq(a, vx))) return i + low_bit(m);
      if (std::uint64_t m = S::mask(S::eq(b, vx))) return i + W + low_bit(m);
      if (std::uint64_t m = S::mask(S::eq(c, vx))) return i + 2 * W + low_bit(m);
      return i + 3 * W + low_bit(S::mask(S::eq(d, vx)));
    }
    i += 4 * W;
  }
  while (i + W <= n) {
    if (std::uint64_t m = S::mask(S::eq(S::load(t + i), vx))) return i + low_bit(m);
    i += W;
  }
  if (i < n) {
    std::uint64_t m = S::mask(S::eq(S::loadu(t + n - W), vx));
    m &= ~std::uint64_t(0) << (i - (n - W));
    if (m) return n - W + low_bit(m);
  }
  return VNONE;
}

// Last x in t[0..n), n >= LINE.
template <class S>
std::size_t find_backward(std::uint8_t x, const std::uint8_t* t, std::size_t n) {
  constexpr std::size_t W = S::W;
  const typename S::V vx = S::splat(x);
  for (std::size_t k = W; k <= LINE; k += W)
    if (std::uint64_t m = S::mask(S::eq(S::loadu(t + n - k), vx))) return n - k + high_bit(m);
  // i: end of the part not yet examined, rounded down to a line boundary.
  std::size_t i = n - ((reinterpret_cast<std::uintptr_t>(t) + n) & (LINE - 1));
  if (i == n) i -= LINE;
  while (i >= 4 * W) {
    const std::uint8_t* p = t + i - 4 * W;
    auto a = S::load(p), b = S::load(p + W), c = S::load(p + 2 * W), d = S::load(p + 3 * W);
    if (S::mask(S::eq_any(vx, a, b, c, d))) {
      if (std::uint64_t m = S::mask(S::eq(d, vx))) return i - W + high_bit(m);
      if (std::uint64_t m = S::mask(S::eq(c, vx))) return i - 2 * W + high_bit(m);
      if (std::uint64_t m = S::mask(S::eq(b, vx))) return i - 3 * W + high_bit(m);
      return i - 4 * W + high_bit(S::mask(S::eq(a, vx)));
    }
    i -= 4 * W;
  }
  while (i >= W) {
    if (std::uint64_t m = S::mask(S::eq(S::load(t + i - W), vx))) return i - W + high_bit(m);
    i -= W;
  }
  if (i > 0) {
    std::uint64_t m = S::mask(S::eq(S::loadu(t), vx)) & ((std::uint64_t(1) << i) - 1);
    if (m) return high_bit(m);
  }
  return VNONE;
}

} // namespace
} // namespace tavo::memchr::detail
