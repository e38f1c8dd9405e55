// Shortest digits of a 64-bit float after Dragonbox (Jeon 2020): one 128-bit power of ten scales
// the value so that the integral part of the product holds the candidate digits and the
// rounding interval's width is known to within one unit; only the last two digits need a
// second look, and the exact comparisons reduce to parity and divisibility tests. It never
// declines and yields the same digits as Dragon (the shortest and closest, an exact tie between
// two candidates going up).
#include "core/num/flt2dec/assert.hpp"
#include "core/num/flt2dec/digits.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/tables.hpp"

namespace tavo::num::flt2dec::dragonbox {

namespace {

constexpr int SIGNIFICAND_BITS = 52;
constexpr int KAPPA = 2;
constexpr std::uint32_t BIG_DIVISOR = 1000;  // 10^(KAPPA + 1)
constexpr std::uint32_t SMALL_DIVISOR = 100; // 10^KAPPA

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

struct Cache {
  std::uint64_t high, low;
};
inline Cache cache_of(int k) noexcept {
  const std::uint64_t* c = tables::POW10_CACHE[k - tables::POW10_CACHE_MIN_K];
  return {c[0], c[1]};
}

inline std::uint64_t upper64(std::uint64_t a, std::uint64_t b) noexcept {
  return static_cast<std::uint64_t>((u128(a) * b) >> 64);
}

// The integral part (upper 64 of the upper 128 bits of the 192-bit product x · cache), and
// whether the fractional part is zero.
struct MulResult {
  std::uint64_t integer_part;
  bool is_integer;
};
inline MulResult compute_mul(std::uint64_t x, Cache c) noexcept {
  u128 r = u128(x) * c.high + upper64(x, c.low);
  return {static_cast<std::uint64_t>(r >> 64), static_cast<std::uint64_t>(r) == 0};
}

// The parity of the integral part of x · cache · 2^beta / 2^128, and whether it is an integer.
struct ParityResult {
  bool parity;
  bool is_integer;
};
inline ParityResult compute_mul_parity(std::uint64_t x, Cache c, int beta) noexcept {
  std::uint64_t high = x * c.high + upper64(x, c.low);
  std::uint64_t low = x * c.low;
  return {((high >> (64 - beta)) & 1) != 0, ((high << beta) | (low >> (64 - beta))) == 0};
}

inline std::uint64_t remove_trailing_zeros(std::uint64_t& s, int& exp) noexcept {
  while (s % 10 == 0) {
    s /= 10;
    ++exp;
  }
  return s;
}

struct Decimal {
  std::uint64_t significand;
  int exponent;
};

// A power of two: the gap below is half the gap above.
Decimal shorter_interval(int exponent, bool inclusive) noexcept {
  int minus_k = floor_log10_pow2_minus_log10_4_over_3(exponent);
  int beta = exponent + floor_log2_pow10(-minus_k);
  Cache c = cache_of(-minus_k);
  std::uint64_t xi =
      (c.high - (c.high >> (SIGNIFICAND_BITS + 2))) >> (64 - SIGNIFICAND_BITS - 1 - beta);
  std::uint64_t zi =
      (c.high + (c.high >> (SIGNIFICAND_BITS + 1))) >> (64 - SIGNIFICAND_BITS - 1 - beta);
  // The ends are integers only for these exponents.
  bool right_integer = exponent >= 0 && exponent <= 3;
  bool left_integer = exponent >= 2 && exponent <= 3;
  if (!inclusive && right_integer) --zi;
  if (!inclusive || !left_integer) ++xi;

  Decimal r{zi / 10, minus_k + 1};
  if (r.significand * 10 >= xi) {
    remove_trailing_zeros(r.significand, r.exponent);
    return r;
  }
  // y rounded up (a tie, possible only at one exponent, goes up too).
  r.significand = ((c.high >> (64 - SIGNIFICAND_BITS - 2 - beta)) + 1) / 2;
  r.exponent = minus_k;
  if (r.significand < xi) ++r.significand;
  return r;
}

Decimal nearest(std::uint64_t two_fc, int exponent, bool inclusive) noexcept {
  int minus_k = floor_log10_pow2(exponent) - KAPPA;
  Cache c = cache_of(-minus_k);
  int beta = exponent + floor_log2_pow10(-minus_k);

  // 10^KAPPA <= deltai < 10^(KAPPA + 1)
  auto deltai = static_cast<std::uint32_t>(c.high >> (64 - 1 - beta));
  MulResult z = compute_mul((two_fc | 1) << beta, c);

  // Try the larger divisor: drop KAPPA + 1 digits at once.
  Decimal r{z.integer_part / BIG_DIVISOR, 0};
  auto rem = static_cast<std::uint32_t>(z.integer_part - BIG_DIVISOR * r.significand);
  if (rem < deltai) {
    // The upper end itself is excluded.
    if (rem == 0 && z.is_integer && !inclusive) {
      --r.significand;
      rem = BIG_DIVISOR;
      goto small_divisor;
    }
  } else if (rem > deltai) {
    goto small_divisor;
  } else {
    // rem == deltai: compare the fractional parts through the lower end.
    ParityResult x = compute_mul_parity(two_fc - 1, c, beta);
    if (!(x.parity || (x.is_integer && inclusive))) goto small_divisor;
  }
  r.exponent = minus_k + KAPPA + 1;
  remove_trailing_zeros(r.significand, r.exponent);
  return r;

small_divisor : {
  // One digit more: the candidate closest to v among those ending the digits here.
  r.significand *= 10;
  r.exponent = minus_k + KAPPA;
  std::uint32_t dist = rem - (deltai / 2) + (SMALL_DIVISOR / 2);
  bool approx_y_parity = ((dist ^ (SMALL_DIVISOR / 2)) & 1) != 0;
  bool divisible = dist % SMALL_DIVISOR == 0;
  dist /= SMALL_DIVISOR;
  r.significand += dist;
  if (divisible) {
    // y is either the estimate or one less; their parities tell which. On an exact tie the
    // estimate (the upper candidate) stays.
    ParityResult y = compute_mul_parity(two_fc, c, beta);
    if (y.parity != approx_y_parity) --r.significand;
  }
  return r;
}
}

} // namespace

ShortestDecimal to_decimal(const Decoded& d) {
  TAVO_ASSERT(d.mant > 0);
  // Back to the binary64 fields: value = fc · 2^exponent, two_fc = 2 · fc.
  Decimal r;
  if (d.minus == d.plus)
    r = nearest(d.mant, d.exp + 1, d.inclusive);
  else
    r = shorter_interval(d.exp + 2, d.inclusive);
  return {r.significand, r.exponent};
}

DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  TAVO_FLT_ASSERT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  ShortestDecimal r = to_decimal(d);
  unsigned len = digits::write(r.significand, buf.data());
  return {buf.first(len), static_cast<std::int16_t>(r.exponent + static_cast<int>(len))};
}

} // namespace tavo::num::flt2dec::dragonbox
