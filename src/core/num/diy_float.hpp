// An extended-precision binary float without rounding state: f · 2^e with a 64-bit significand.
// The fast float-to-decimal path and the float parser both compute in it.
#pragma once

#include <cstdint>

#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::diy_float {

struct Fp {
  std::uint64_t f = 0;
  std::int16_t e = 0;

  // The rounded high half of the 128-bit product (one unit of error at most).
  constexpr Fp mul(const Fp& other) const noexcept {
    constexpr std::uint64_t MASK = 0xffffffff;
    std::uint64_t a = f >> 32, b = f & MASK, c = other.f >> 32, d = other.f & MASK;
    std::uint64_t ac = a * c, bc = b * c, ad = a * d, bd = b * d;
    std::uint64_t tmp = (bd >> 32) + (ad & MASK) + (bc & MASK) + (std::uint64_t(1) << 31);
    return Fp{ac + (ad >> 32) + (bc >> 32) + (tmp >> 32),
              static_cast<std::int16_t>(e + other.e + 64)};
  }
  // Shifted left until the top bit is set; f must be non-zero.
  constexpr Fp normalize() const noexcept {
    int sh = __builtin_clzll(f);
    return Fp{f << sh, static_cast<std::int16_t>(e - sh)};
  }
  // The same value with exponent `to` (only ever shifting left).
  Fp normalize_to(std::int16_t to) const {
    int edelta = e - to;
    TAVO_ASSERT(edelta >= 0);
    TAVO_DEBUG_ASSERT(edelta < 64 && ((f << edelta) >> edelta) == f);
    return Fp{f << edelta, to};
  }
  friend constexpr bool operator==(const Fp&, const Fp&) noexcept = default;
};

} // namespace tavo::num::diy_float
