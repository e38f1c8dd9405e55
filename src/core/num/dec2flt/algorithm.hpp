// The steps of decimal-to-float conversion, from the cheapest to the exact one:
// - fast_path: Clinger's exact case, a significand and a power of ten that are both exact
//   floats, so one correctly rounded multiplication or division gives the answer;
// - eisel_lemire: the significand times a 128-bit power of five, rounded at the target
//   precision, with a bound on the product's error that says when the rounding is certain;
// - round_by_comparison: given the float just below the value (from the 128-bit product),
//   an exact comparison of the decimal with the point halfway to the next float, either as a
//   ratio of big integers (make_ratio) or, when those would not fit, digit by digit.
// Plus the table lookup power_of_ten and the bound on intermediate digits.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/num/dec2flt/parse.hpp"
#include "core/num/dec2flt/rawfp.hpp"
#include "core/num/dec2flt/table.hpp"

namespace tavo::inline TAVO_ABI::num::dec2flt::algorithm {

using bignum::Big32x40;
using diy_float::Fp;

// 10^e as a normalised extended float, for table::MIN_E <= e <= table::MAX_E.
inline Fp power_of_ten(std::int16_t e, TAVO_CALLER_PARAMS) {
  TAVO_ASSERT(e >= table::MIN_E);
  auto i = static_cast<usize>(e - table::MIN_E);
  if (i >= table::N_POWERS) panicking::panic_bounds_check(i, table::N_POWERS, TAVO_CALLER);
  return Fp{table::POWERS_F[i], table::POWERS_E[i]};
}

// Scales x and y so that x / y is multiplied by 10^e / 2^k, multiplying by powers of 5 and 2.
void make_ratio(Big32x40& x, Big32x40& y, std::int16_t e, std::int16_t k);

// An upper bound on the decimal digits of the intermediate results for the decimal times 10^e.
std::uint64_t bound_intermediate_digits(const parse::Decimal& decimal, std::int64_t e);

// Intermediate results of up to this many decimal digits fit Big32x40 (1280 bits are about
// 385 digits; the margin covers the binary factors).
inline constexpr std::uint64_t MAX_INTERMEDIATE_DIGITS = 375;

// The significant digits of a decimal: the digits of `a` then `b` as one integer, times 10^e10.
// The first and the last digit are not zero.
struct Digits {
  Str a;
  Str b;
  std::int64_t e10 = 0;
  usize len() const noexcept { return a.len() + b.len(); }
};

using ::tavo::num::detail::INT_POW10;

// The significant digits of a decimal: leading zeros dropped, trailing ones moved into the
// exponent. len() is 0 for zero.
inline Digits significant_digits(const parse::Decimal& dec) {
  const char* ia = dec.integral.begin();
  const char* ie = dec.integral.end();
  const char* fa = dec.fractional.begin();
  const char* fe = dec.fractional.end();
  std::int64_t e10 = dec.exp - static_cast<std::int64_t>(dec.fractional.len());
  while (ia != ie && *ia == '0') ++ia;
  if (ia == ie)
    while (fa != fe && *fa == '0') ++fa;
  while (fe != fa && fe[-1] == '0') --fe, ++e10;
  if (fa == fe)
    while (ie != ia && ie[-1] == '0') --ie, ++e10;
  return {parse::detail::sub(ia, ie), parse::detail::sub(fa, fe), e10};
}

using num::detail::eight_digits_value;

// The leading significant digits as w, at most 19 so that it fits 64 bits, with the value in
// [w, w + 1) × 10^q, exactly w × 10^q unless `truncated`.
struct Leading {
  std::uint64_t w = 0;
  std::int64_t q = 0;
  bool truncated = false;
};
inline constexpr usize MAX_SIG_DIGITS = 19;

// From significant digits, the first 19 of them.
inline Leading leading_digits(const Digits& d) {
  std::uint64_t w = 0;
  usize taken = 0;
  // Each part from its pointers (a loop over the two Str values, copied into a list, read them
  // back wider than they were stored, which stalled the loads).
  auto take = [&](const char* p, const char* end) {
    for (; MAX_SIG_DIGITS - taken >= 8 && end - p >= 8; p += 8, taken += 8)
      w = w * 100000000 + eight_digits_value(::tavo::num::detail::load8(p));
    for (; taken < MAX_SIG_DIGITS && p != end; ++p, ++taken)
      w = w * 10 + static_cast<std::uint64_t>(*p - '0');
  };
  take(d.a.begin(), d.a.end());
  take(d.b.begin(), d.b.end());
  return {w, d.e10 + static_cast<std::int64_t>(d.len() - taken), taken < d.len()};
}

// w × 10^q when both are exact floats (after moving surplus powers of ten into w).
template <class F>
inline std::optional<F> fast_path(std::uint64_t w, std::int64_t q) {
  using R = rawfp::RawFloat<F>;
  constexpr std::uint64_t MAX_W = std::uint64_t(1) << (R::SIG_BITS + 1);
  // The exponent first: it rules most inputs out, and predictably so.
  if (q < -R::MAX_POW10 || q >= R::MAX_POW10 + std::int64_t(std::size(INT_POW10)) || w > MAX_W)
    return std::nullopt;
  if (q >= 0 && q <= R::MAX_POW10)
    return R::from_int(w) * R::short_fast_pow10(static_cast<usize>(q));
  if (q < 0) return R::from_int(w) / R::short_fast_pow10(static_cast<usize>(-q));
  std::uint64_t p = INT_POW10[q - R::MAX_POW10];
  if (w > MAX_W / p) return std::nullopt;
  return R::from_int(w * p) * R::short_fast_pow10(R::MAX_POW10);
}

// The 128-bit product and its rounding in the normal range, shared with the common case that
// callers compile in.
using ::tavo::num::detail::Approx;
using ::tavo::num::detail::Product;
using ::tavo::num::detail::product;
using ::tavo::num::detail::round_normal;

// w != 0.
template <class F>
inline Approx eisel_lemire(std::uint64_t w, std::int64_t q) {
  using R = rawfp::RawFloat<F>;
  constexpr int P = R::SIG_BITS + 1;                   // significant bits of a normal value
  if (q < table::POW5_MIN_Q) return {0, false, false}; // below 10^-323 / 2
  if (q > table::POW5_MAX_Q) return {R::INF_BITS, false, false}; // at least 10^309
  Product p = product(w, q);
  if (std::optional<Approx> a = round_normal<F>(p)) [[likely]]
    return *a;
  std::uint64_t hi = p.hi, lo = p.lo;
  int upper = p.upper, lead = p.lead;
  u128 err = p.refined ? 2 : (u128(1) << 64) + 1;
  u128 x = (u128(hi) << 64) | lo; // in [2^126, 2^128)
  if (upper) {
    x >>= 1;
    err = err / 2 + 1;
  }
  // x in [2^126, 2^127), its leading bit of weight 2^lead.
  if (lead > R::MAX_EXP) return {R::INF_BITS, false, false};
  int n = lead >= R::MIN_EXP ? P : lead - R::MIN_EXP + P; // bits kept (fewer when subnormal)
  if (n < -1) return {0, false, false}; // below a quarter of the smallest subnormal
  // Below the kept bits: the rounding bit (half a unit), then the rest.
  u128 rest_max, rest;
  bool round;
  std::uint64_t keep = 0;
  if (n <= 0) {
    // Nothing is kept. n = 0: x's leading bit is the rounding bit; n = -1: it is above x.
    round = n == 0;
    rest_max = (u128(1) << (126 + !round)) - 1;
    rest = x & rest_max;
  } else {
    int s = 127 - n;
    keep = static_cast<std::uint64_t>(x >> s);
    round = (x >> (s - 1)) & 1;
    rest_max = (u128(1) << (s - 1)) - 1;
    rest = x & rest_max;
  }
  // The true rest is in [rest, rest + err): a carry into the rounding bit, or a true rest of
  // zero (an exact tie) against a computed one of zero, would change the answer.
  bool ambiguous = rest > rest_max - (err - 1) || (round && rest == 0);
  std::uint64_t bits_down =
      lead >= R::MIN_EXP ? (std::uint64_t(lead + R::BIAS) << R::SIG_BITS) | (keep & R::SIG_MASK)
                         : keep;
  return {bits_down, round && (rest != 0 || (keep & 1)), ambiguous};
}

// d against h = sig × 2^k, exactly: with big integers scaled by make_ratio, or digit by digit
// (any length).
std::strong_ordering compare_ratio(const Digits& d, std::uint64_t sig, int k);
std::strong_ordering compare_digits(const Digits& d, std::uint64_t sig, int k);

enum class Comparison : std::uint8_t { Auto, Ratio, Digits };

// The correctly rounded float, given the bits of a float at or below d from which d is less
// than one unit away. `how` picks the comparison (tests use both; Auto takes the ratio when its
// intermediate results fit).
template <class F>
typename rawfp::RawFloat<F>::Bits round_by_comparison(const Digits& d, std::uint64_t bits_down,
                                                      Comparison how = Comparison::Auto) {
  using R = rawfp::RawFloat<F>;
  int field = static_cast<int>(bits_down >> R::SIG_BITS);
  std::uint64_t m = bits_down & R::SIG_MASK;
  int e = 1 - R::BIAS - R::SIG_BITS; // value m × 2^e
  if (field != 0) {
    m |= std::uint64_t(1) << R::SIG_BITS;
    e = field - R::BIAS - R::SIG_BITS;
  }
  if (how == Comparison::Auto) {
    parse::Decimal dec{d.a, d.b, 0};
    how = bound_intermediate_digits(dec, d.e10) <= MAX_INTERMEDIATE_DIGITS ? Comparison::Ratio
                                                                           : Comparison::Digits;
  }
  // Against the halfway point to the next float, (2m + 1) × 2^(e - 1).
  std::strong_ordering c = how == Comparison::Ratio ? compare_ratio(d, 2 * m + 1, e - 1)
                                                    : compare_digits(d, 2 * m + 1, e - 1);
  bool up = c == std::strong_ordering::greater || (c == std::strong_ordering::equal && (m & 1));
  return static_cast<typename R::Bits>(bits_down + up);
}

} // namespace tavo::num::dec2flt::algorithm
