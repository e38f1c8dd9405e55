// Shortest digits after Dragonbox (Jeon 2020): one power of ten (128 bits for doubles, 64 for
// floats) scales the value so that the integral part of the product holds the candidate digits
// and the rounding interval's width is known to within one unit; only the last digits need a
// second look, and the exact comparisons reduce to parity and divisibility tests. It never
// declines and yields the same digits as Dragon (the shortest and closest, an exact tie between
// two candidates going up). Inline, so that the formatting operations compile it in.
#pragma once

#include <type_traits>

#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/tables.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::dragonbox {

namespace detail {

// floor(e · log10 2), floor(e · log2 10), floor(e · log10 2 - log10(4/3)) in their ranges.
inline int floor_log10_pow2(int e) noexcept {
  return (e * 315653) >> 20;
}
inline int floor_log2_pow10(int e) noexcept {
  return (e * 1741647) >> 19;
}
inline int floor_log10_pow2_minus_log10_4_over_3(int e) noexcept {
  return (e * 631305 - 261663) >> 21;
}

inline std::uint64_t upper64(std::uint64_t a, std::uint64_t b) noexcept {
  return static_cast<std::uint64_t>((u128(a) * b) >> 64);
}

template <class Carrier>
struct MulResult {
  Carrier integer_part;
  bool is_integer; // the fractional part is zero
};
struct ParityResult {
  bool parity;
  bool is_integer;
};

// binary64: 128-bit powers of ten, two digits decided at once (kappa 2).
struct Binary64 {
  using Carrier = std::uint64_t;
  static constexpr int SIGNIFICAND_BITS = 52;
  static constexpr int KAPPA = 2;
  struct Cache {
    std::uint64_t high, low;
  };
  static Cache cache(int k) noexcept {
    const std::uint64_t* c = tables::POW10_CACHE[k - tables::POW10_CACHE_MIN_K];
    return {c[0], c[1]};
  }
  // The upper 64 of the upper 128 bits of the 192-bit product x · cache.
  static MulResult<Carrier> compute_mul(Carrier x, Cache c) noexcept {
    u128 r = u128(x) * c.high + upper64(x, c.low);
    return {static_cast<Carrier>(r >> 64), static_cast<std::uint64_t>(r) == 0};
  }
  static std::uint32_t compute_delta(Cache c, int beta) noexcept {
    return static_cast<std::uint32_t>(c.high >> (64 - 1 - beta));
  }
  // The parity of the integral part of x · cache · 2^beta / 2^128, and whether it is an integer.
  static ParityResult compute_mul_parity(Carrier x, Cache c, int beta) noexcept {
    std::uint64_t high = x * c.high + upper64(x, c.low);
    std::uint64_t low = x * c.low;
    return {((high >> (64 - beta)) & 1) != 0, ((high << beta) | (low >> (64 - beta))) == 0};
  }
  static std::uint64_t top64(Cache c) noexcept { return c.high; }
};

// binary32: 64-bit powers of ten, one digit decided at once (kappa 1).
struct Binary32 {
  using Carrier = std::uint32_t;
  static constexpr int SIGNIFICAND_BITS = 23;
  static constexpr int KAPPA = 1;
  using Cache = std::uint64_t;
  static Cache cache(int k) noexcept {
    return tables::POW10_CACHE32[k - tables::POW10_CACHE32_MIN_K];
  }
  // The upper 64 bits of the 96-bit product x · cache: integral part above bit 32.
  static MulResult<Carrier> compute_mul(Carrier x, Cache c) noexcept {
    auto r = static_cast<std::uint64_t>((u128(x) * c) >> 32);
    return {static_cast<Carrier>(r >> 32), static_cast<std::uint32_t>(r) == 0};
  }
  static std::uint32_t compute_delta(Cache c, int beta) noexcept {
    return static_cast<std::uint32_t>(c >> (64 - 1 - beta));
  }
  static ParityResult compute_mul_parity(Carrier x, Cache c, int beta) noexcept {
    std::uint64_t r = std::uint64_t(x) * c; // the lower 64 bits of the 96-bit product
    return {((r >> (64 - beta)) & 1) != 0,
            (static_cast<std::uint32_t>(0xffffffff) & (r >> (32 - beta))) == 0};
  }
  static std::uint64_t top64(Cache c) noexcept { return c; }
};

template <class Carrier>
inline void remove_trailing_zeros(Carrier& s, int& exp) noexcept {
  while (s % 10 == 0) {
    s /= 10;
    ++exp;
  }
}

// A power of two: the gap below is half the gap above.
template <class Fmt>
ShortestDecimal shorter_interval(int exponent, bool inclusive) noexcept {
  using Carrier = typename Fmt::Carrier;
  constexpr int SB = Fmt::SIGNIFICAND_BITS;
  int minus_k = floor_log10_pow2_minus_log10_4_over_3(exponent);
  int beta = exponent + floor_log2_pow10(-minus_k);
  std::uint64_t c = Fmt::top64(Fmt::cache(-minus_k));
  auto xi = static_cast<Carrier>((c - (c >> (SB + 2))) >> (64 - SB - 1 - beta));
  auto zi = static_cast<Carrier>((c + (c >> (SB + 1))) >> (64 - SB - 1 - beta));
  // The ends are integers only for these exponents.
  bool right_integer = exponent >= 0 && exponent <= 3;
  bool left_integer = exponent >= 2 && exponent <= 3;
  if (!inclusive && right_integer) --zi;
  if (!inclusive || !left_integer) ++xi;

  Carrier s = zi / 10;
  int e = minus_k + 1;
  if (s * 10 >= xi) {
    remove_trailing_zeros(s, e);
    return {s, e};
  }
  // y rounded up (a tie, possible only at one exponent, goes up too).
  s = static_cast<Carrier>(((c >> (64 - SB - 2 - beta)) + 1) / 2);
  if (s < xi) ++s;
  return {s, minus_k};
}

template <class Fmt>
ShortestDecimal nearest(typename Fmt::Carrier two_fc, int exponent, bool inclusive) noexcept {
  using Carrier = typename Fmt::Carrier;
  constexpr int KAPPA = Fmt::KAPPA;
  constexpr std::uint32_t BIG_DIVISOR = KAPPA == 2 ? 1000 : 100; // 10^(KAPPA + 1)
  constexpr std::uint32_t SMALL_DIVISOR = KAPPA == 2 ? 100 : 10; // 10^KAPPA

  int minus_k = floor_log10_pow2(exponent) - KAPPA;
  typename Fmt::Cache c = Fmt::cache(-minus_k);
  int beta = exponent + floor_log2_pow10(-minus_k);

  // 10^KAPPA <= deltai < 10^(KAPPA + 1)
  std::uint32_t deltai = Fmt::compute_delta(c, beta);
  MulResult<Carrier> z = Fmt::compute_mul(static_cast<Carrier>((two_fc | 1) << beta), c);

  // Try the larger divisor: drop KAPPA + 1 digits at once.
  Carrier s = z.integer_part / BIG_DIVISOR;
  auto rem = static_cast<std::uint32_t>(z.integer_part - BIG_DIVISOR * s);
  if (rem < deltai) {
    // The upper end itself is excluded.
    if (rem == 0 && z.is_integer && !inclusive) {
      --s;
      rem = BIG_DIVISOR;
      goto small_divisor;
    }
  } else if (rem > deltai) {
    goto small_divisor;
  } else {
    // rem == deltai: compare the fractional parts through the lower end.
    ParityResult x = Fmt::compute_mul_parity(two_fc - 1, c, beta);
    if (!(x.parity || (x.is_integer && inclusive))) goto small_divisor;
  }
  {
    int e = minus_k + KAPPA + 1;
    remove_trailing_zeros(s, e);
    return {s, e};
  }

small_divisor : {
  // One digit more: the candidate closest to v among those ending the digits here.
  s *= 10;
  std::uint32_t dist = rem - (deltai / 2) + (SMALL_DIVISOR / 2);
  bool approx_y_parity = ((dist ^ (SMALL_DIVISOR / 2)) & 1) != 0;
  bool divisible = dist % SMALL_DIVISOR == 0;
  dist /= SMALL_DIVISOR;
  s += dist;
  if (divisible) {
    // y is either the estimate or one less; their parities tell which. On an exact tie the
    // estimate (the upper candidate) stays.
    ParityResult y = Fmt::compute_mul_parity(two_fc, c, beta);
    if (y.parity != approx_y_parity) --s;
  }
  return {s, minus_k + KAPPA};
}
}

} // namespace detail

template <class F>
inline ShortestDecimal to_decimal_inline(const Decoded& d) {
  using Fmt = std::conditional_t<sizeof(F) == 8, detail::Binary64, detail::Binary32>;
  using Carrier = typename Fmt::Carrier;
  TAVO_ASSERT(d.mant > 0);
  // Back to the binary fields: value = fc · 2^exponent, two_fc = 2 · fc.
  if (d.minus == d.plus)
    return detail::nearest<Fmt>(static_cast<Carrier>(d.mant), d.exp + 1, d.inclusive);
  return detail::shorter_interval<Fmt>(d.exp + 2, d.inclusive);
}
} // namespace tavo::num::flt2dec::dragonbox
