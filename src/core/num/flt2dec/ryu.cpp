// Shortest digits after Ryu (Adams 2018): the value and both ends of its rounding interval are
// scaled by one precomputed power of five with 128-bit products, exactly enough to decide every
// digit, and digits are removed while a shorter number stays inside the interval. It never
// declines, so it serves as the fast path of the shortest conversion; it yields the same digits
// as Dragon (the shortest and closest, an exact tie between two candidates going up).
#include "core/num/flt2dec/assert.hpp"
#include "core/num/flt2dec/digits.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/tables.hpp"

namespace tavo::num::flt2dec::ryu {

namespace {

// ceil(log2(5^e)) for 0 < e <= 3528 (1 for e = 0).
inline int pow5bits(int e) noexcept {
  return ((e * 1217359) >> 19) + 1;
}
// floor(log10(2^e)) for 0 <= e <= 1650.
inline int log10_pow2(int e) noexcept {
  return (e * 78913) >> 18;
}
// floor(log10(5^e)) for 0 <= e <= 2620.
inline int log10_pow5(int e) noexcept {
  return (e * 732923) >> 20;
}

inline bool multiple_of_pow5(std::uint64_t v, int p) noexcept {
  int count = 0;
  while (v % 5 == 0) {
    v /= 5;
    if (++count >= p) return true;
  }
  return count >= p;
}
inline bool multiple_of_pow2(std::uint64_t v, int p) noexcept {
  return (v & ((std::uint64_t(1) << p) - 1)) == 0;
}

// (m · mul) >> j for a 128-bit multiplier, j >= 64.
inline std::uint64_t mul_shift(std::uint64_t m, const std::uint64_t* mul, int j) noexcept {
  u128 b0 = u128(m) * mul[0];
  u128 b2 = u128(m) * mul[1];
  return static_cast<std::uint64_t>(((b0 >> 64) + b2) >> (j - 64));
}

} // namespace

ShortestDecimal to_decimal(const Decoded& d) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_FLT_ASSERT(d.mant < (std::uint64_t(1) << 61), "d.mant < (1 << 61)");
  // The interval as integers mm < mv < mp at one binary exponent e2, with mv = 4 · significand
  // as the multipliers' error analysis expects (a power of two's narrow lower gap is one unit).
  std::uint64_t mv, mp, mm;
  int e2;
  if (d.minus == d.plus) {
    mv = 2 * d.mant;
    mp = 2 * (d.mant + d.plus);
    mm = 2 * (d.mant - d.minus);
    e2 = d.exp - 1;
  } else {
    mv = d.mant;
    mp = d.mant + d.plus;
    mm = d.mant - d.minus;
    e2 = d.exp;
  }
  bool accept_bounds = d.inclusive;

  // vr, vp, vm: mv, mp, mm times 2^e2 / 10^e10, rounded down; the *_trailing_zeros flags tell
  // that the division was exact.
  std::uint64_t vr, vp, vm;
  int e10;
  bool vm_trailing_zeros = false, vr_trailing_zeros = false;
  if (e2 >= 0) {
    int q = log10_pow2(e2) - (e2 > 3);
    e10 = q;
    int k = tables::POW5_INV_BITCOUNT + pow5bits(q) - 1;
    int i = -e2 + q + k;
    const std::uint64_t* mul = tables::POW5_INV_SPLIT[q];
    vr = mul_shift(mv, mul, i);
    vp = mul_shift(mp, mul, i);
    vm = mul_shift(mm, mul, i);
    if (q <= 21) {
      // Exact only with q factors of five; at most one of mm, mv, mp (within 4 of each other)
      // is a multiple of five.
      if (mv % 5 == 0)
        vr_trailing_zeros = multiple_of_pow5(mv, q);
      else if (accept_bounds)
        vm_trailing_zeros = multiple_of_pow5(mm, q);
      else
        vp -= multiple_of_pow5(mp, q); // the excluded upper end itself
    }
  } else {
    int q = log10_pow5(-e2) - (-e2 > 1);
    e10 = q + e2;
    int i = -e2 - q;
    int k = pow5bits(i) - tables::POW5_BITCOUNT;
    int j = q - k;
    const std::uint64_t* mul = tables::POW5_SPLIT[i];
    vr = mul_shift(mv, mul, j);
    vp = mul_shift(mp, mul, j);
    vm = mul_shift(mm, mul, j);
    if (q <= 1) {
      // Exact with q factors of two: mv has two, mp one, mm one or none.
      vr_trailing_zeros = true;
      if (accept_bounds)
        vm_trailing_zeros = (mm & 1) == 0;
      else
        --vp;
    } else if (q < 63) {
      vr_trailing_zeros = multiple_of_pow2(mv, q);
    }
  }

  // Remove digits while a shorter number still lies in the interval.
  int removed = 0;
  unsigned last_removed = 0;
  std::uint64_t output;
  if (vm_trailing_zeros || vr_trailing_zeros) {
    for (;;) {
      std::uint64_t vp10 = vp / 10, vm10 = vm / 10;
      if (vp10 <= vm10) break;
      auto vm_digit = static_cast<unsigned>(vm - 10 * vm10);
      std::uint64_t vr10 = vr / 10;
      auto vr_digit = static_cast<unsigned>(vr - 10 * vr10);
      vm_trailing_zeros &= vm_digit == 0;
      vr_trailing_zeros &= last_removed == 0;
      last_removed = vr_digit;
      vr = vr10;
      vp = vp10;
      vm = vm10;
      ++removed;
    }
    if (vm_trailing_zeros) {
      // The lower end is exact and included: shorter numbers ending in zeros may be it.
      for (;;) {
        std::uint64_t vm10 = vm / 10;
        if (vm - 10 * vm10 != 0) break;
        std::uint64_t vp10 = vp / 10, vr10 = vr / 10;
        auto vr_digit = static_cast<unsigned>(vr - 10 * vr10);
        vr_trailing_zeros &= last_removed == 0;
        last_removed = vr_digit;
        vr = vr10;
        vp = vp10;
        vm = vm10;
        ++removed;
      }
    }
    // An exact tie (…5000) rounds up, as Dragon does.
    output = vr + ((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5);
  } else {
    bool round_up = false;
    std::uint64_t vp100 = vp / 100, vm100 = vm / 100;
    if (vp100 > vm100) {
      std::uint64_t vr100 = vr / 100;
      auto vr_digits = static_cast<unsigned>(vr - 100 * vr100);
      round_up = vr_digits >= 50;
      vr = vr100;
      vp = vp100;
      vm = vm100;
      removed += 2;
    }
    for (;;) {
      std::uint64_t vp10 = vp / 10, vm10 = vm / 10;
      if (vp10 <= vm10) break;
      std::uint64_t vr10 = vr / 10;
      auto vr_digit = static_cast<unsigned>(vr - 10 * vr10);
      round_up = vr_digit >= 5;
      vr = vr10;
      vp = vp10;
      vm = vm10;
      ++removed;
    }
    output = vr + (vr == vm || round_up);
  }

  return {output, e10 + removed};
}

DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  TAVO_FLT_ASSERT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  ShortestDecimal r = to_decimal(d);
  unsigned len = digits::write(r.significand, buf.data());
  return {buf.first(len), static_cast<std::int16_t>(r.exponent + static_cast<int>(len))};
}

} // namespace tavo::num::flt2dec::ryu
