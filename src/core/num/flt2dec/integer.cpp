// Exact digits from 128-bit integer arithmetic: n digits of mant · 2^exp are round(v · 10^q)
// with q = n - k, and for values of moderate size v · 10^q is a quotient of integers that fit
// 128 and 64 bits (mant · 5^q shifted, or mant shifted over 5^-q). The rest after the division
// is exact, so rounding is exact too (half to even) and the digits are Dragon's. Where Dragon's
// exponent bookkeeping matters (no digit survives, or rounding carries into the next power of
// ten) and where the numbers would not fit, it declines and the other generators take over.
#include "core/num/flt2dec/digits.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::integer {

namespace {

// 5^27 is the largest power of five below 2^64.
constexpr int MAX_POW5 = 27;
constexpr struct Pow5 {
  std::uint64_t v[MAX_POW5 + 1];
  constexpr Pow5() : v() {
    v[0] = 1;
    for (int i = 1; i <= MAX_POW5; ++i) v[i] = v[i - 1] * 5;
  }
} POW5;

// 10^38 is the largest power of ten below 2^128: at most 38 digits come from here.
constexpr usize MAX_DIGITS = 38;
constexpr struct Pow10 {
  u128 v[MAX_DIGITS + 1];
  constexpr Pow10() : v() {
    v[0] = 1;
    for (usize i = 1; i <= MAX_DIGITS; ++i) v[i] = v[i - 1] * 10;
  }
} POW10;

enum class Rest : std::uint8_t { Zero, Below, Half, Above };

struct Scaled {
  u128 n;    // floor(v · 10^q)
  Rest rest; // what was cut off, against half a unit
};

inline int bit_len(std::uint64_t x) noexcept {
  return 64 - __builtin_clzll(x);
}

inline Rest rest_of(u128 r, u128 unit) noexcept {
  // 2r against the unit; r < unit <= 2^127, so 2r does not wrap.
  if (r == 0) return Rest::Zero;
  u128 twice = r << 1;
  return twice < unit ? Rest::Below : twice == unit ? Rest::Half : Rest::Above;
}

// floor(mant · 2^exp · 10^q) and its rest, or nothing when the numbers do not fit.
inline std::optional<Scaled> scale(std::uint64_t mant, int exp, int q) noexcept {
  int s = exp + q; // the power of two left once 10^q is split into 5^q · 2^q
  if (q >= 0) {
    if (q > MAX_POW5) return std::nullopt;
    u128 x = u128(mant) * POW5.v[q]; // below 2^55 · 2^63
    if (s >= 0) {
      if (s > 127 || (s > 0 && (x >> (128 - s)) != 0)) return std::nullopt;
      return Scaled{x << s, Rest::Zero};
    }
    int t = -s;
    if (t > 127) return std::nullopt;
    u128 unit = u128(1) << t;
    return Scaled{x >> t, rest_of(x & (unit - 1), unit)};
  }
  int a = -q;
  if (a > MAX_POW5) return std::nullopt;
  std::uint64_t p5 = POW5.v[a];
  if (s >= 0) {
    if (bit_len(mant) + s > 128) return std::nullopt;
    u128 y = u128(mant) << s;
    u128 n = y / p5;
    return Scaled{n, rest_of(y - n * p5, p5)};
  }
  // mant / (5^a · 2^t): the divisor must fit 64 bits (it is below mant when a digit survives).
  int t = -s;
  if (t > 63 || bit_len(p5) + t > 64) return std::nullopt;
  std::uint64_t div = p5 << t;
  return Scaled{mant / div, rest_of(mant % div, div)};
}

} // namespace

Exact exact(std::uint64_t mant, int exp, usize cap, int limit) noexcept {
  // The decimal exponent k (10^(k-1) <= v < 10^k) or one more; a first try that finds fewer
  // than n digits has the exponent one too large.
  int k = dragon::estimate_scaling_factor(mant, static_cast<std::int16_t>(exp)) + 1;
  for (int tries = 0; tries < 2; ++tries, --k) {
    if (k <= limit) return {};
    usize n = static_cast<usize>(k - limit) < cap ? static_cast<usize>(k - limit) : cap;
    if (n == 0 || n > MAX_DIGITS) return {};
    std::optional<Scaled> x = scale(mant, exp, static_cast<int>(n) - k);
    if (!x) return {};
    if (x->n < POW10.v[n - 1]) continue;
    if (x->n >= POW10.v[n]) return {}; // not reached: k is never too small
    u128 v = x->n + (x->rest == Rest::Above || (x->rest == Rest::Half && (x->n & 1)));
    if (v == POW10.v[n]) return {};
    return {v, static_cast<std::uint32_t>(n), k};
  }
  return {};
}

std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT_TEXT(!buf.empty(), "!buf.is_empty()");
  Exact x = exact(d.mant, d.exp, buf.size(), limit);
  if (x.len == 0) return std::nullopt;
  digits::write_padded(x.v, buf.data(), x.len);
  return DigitsExp{buf.first(x.len), static_cast<std::int16_t>(x.exp)};
}

} // namespace tavo::num::flt2dec::integer
