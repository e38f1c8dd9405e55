// Grisu (Loitsch 2010): digits from 64-bit arithmetic on the value scaled by a cached power of
// ten, with an error bound that either proves the result or makes the generator decline, in
// which case the caller falls back to Dragon.
#include "core/num/diy_float.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/tables.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::grisu {

using diy_float::Fp;

namespace {

// The scaled exponent lands in [ALPHA, GAMMA]: the integral part then fits 32 bits and the
// fraction keeps at least 32 bits.
constexpr int ALPHA = -60;
constexpr int GAMMA = -32;
// Neighbouring cached powers are 8 decades (< 27 binary orders) apart, so one always fits.
static_assert(GAMMA - ALPHA >= 27);

struct Cached {
  std::int16_t minusk; // the scaled value is v · 10^-minusk
  Fp pow;
};

// The cached power whose product with a value of binary exponent e lands in [ALPHA, GAMMA].
inline Cached cached_power(int gamma) noexcept {
  using tables::CACHED_POW10;
  constexpr int OFFSET = tables::CACHED_POW10_FIRST_E;
  constexpr int RANGE = static_cast<int>(std::size(CACHED_POW10)) - 1;
  constexpr int DOMAIN = tables::CACHED_POW10_LAST_E - tables::CACHED_POW10_FIRST_E;
  int idx = (gamma - OFFSET) * RANGE / DOMAIN;
  const tables::CachedPow10& c = CACHED_POW10[idx];
  return {c.k, Fp{c.f, c.e}};
}

struct Pow10 {
  unsigned kappa;
  std::uint32_t ten_kappa;
};
// The largest 10^kappa <= x (x > 0).
inline Pow10 max_pow10_no_more_than(std::uint32_t x) noexcept {
  constexpr std::uint32_t X1 = 10, X2 = 100, X3 = 1000, X4 = 10000, X5 = 100000, X6 = 1000000,
                          X7 = 10000000, X8 = 100000000, X9 = 1000000000;
  if (x < X4) {
    if (x < X2) return x < X1 ? Pow10{0, 1} : Pow10{1, X1};
    return x < X3 ? Pow10{2, X2} : Pow10{3, X3};
  }
  if (x < X6) return x < X5 ? Pow10{4, X4} : Pow10{5, X5};
  if (x < X8) return x < X7 ? Pow10{6, X6} : Pow10{7, X7};
  return x < X9 ? Pow10{8, X8} : Pow10{9, X9};
}

// Moves the last digit down while that brings it closer to v (w is plus1 - the current digits,
// all in units of ulp-scaled quantities), then checks that the choice is provably right.
std::optional<DigitsExp> round_and_weed(std::span<char> buf, std::int16_t exp,
                                        std::uint64_t remainder, std::uint64_t threshold,
                                        std::uint64_t plus1v, std::uint64_t ten_kappa,
                                        std::uint64_t ulp) noexcept {
  std::uint64_t plus1w = remainder;
  std::uint64_t plus1v_down = plus1v + ulp; // plus1 - (v - 1 ulp)
  std::uint64_t plus1v_up = plus1v - ulp;   // plus1 - (v + 1 ulp)
  char& last = buf.back();
  while (plus1w < plus1v_up && threshold - plus1w >= ten_kappa &&
         (plus1w + ten_kappa < plus1v_up || plus1v_up - plus1w >= plus1w + ten_kappa - plus1v_up)) {
    --last;
    plus1w += ten_kappa;
  }
  // Had v been at its lower end, another step would have been taken: ambiguous.
  if (plus1w < plus1v_down && threshold - plus1w >= ten_kappa &&
      (plus1w + ten_kappa < plus1v_down ||
       plus1v_down - plus1w >= plus1w + ten_kappa - plus1v_down))
    return std::nullopt;
  // Safely inside the rounding interval, with room for the error.
  if (2 * ulp <= plus1w && 4 * ulp <= threshold && plus1w <= threshold - 4 * ulp)
    return DigitsExp{buf, exp};
  return std::nullopt;
}

// Rounds `len` digits given the remainder below them, or declines when the error makes the
// direction uncertain.
std::optional<DigitsExp> possibly_round(std::span<char> buf, usize len, std::int16_t exp,
                                        std::int16_t limit, std::uint64_t remainder,
                                        std::uint64_t ten_kappa, std::uint64_t ulp) noexcept {
  if (ulp >= ten_kappa) return std::nullopt;
  if (ten_kappa - ulp <= ulp) return std::nullopt;
  // remainder + ulp is still below half: keep the digits.
  if (ten_kappa - remainder > remainder && ten_kappa - 2 * remainder >= 2 * ulp)
    return DigitsExp{buf.first(len), exp};
  // remainder - ulp is at or above half: round up.
  if (remainder > ulp && ten_kappa - (remainder - ulp) <= remainder - ulp) {
    if (std::optional<char> c = round_up(buf.first(len))) {
      exp = static_cast<std::int16_t>(exp + 1);
      if (exp > limit && len < buf.size()) buf[len++] = *c;
    }
    return DigitsExp{buf.first(len), exp};
  }
  return std::nullopt;
}

} // namespace

std::optional<DigitsExp> format_shortest_opt(const Decoded& d, std::span<char> buf) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT(d.minus > 0);
  TAVO_ASSERT(d.plus > 0);
  TAVO_ASSERT_TEXT(d.mant + d.plus >= d.mant, "d.mant.checked_add(d.plus).is_some()");
  TAVO_ASSERT_TEXT(d.mant >= d.minus, "d.mant.checked_sub(d.minus).is_some()");
  TAVO_ASSERT_TEXT(d.mant + d.plus < (std::uint64_t(1) << 61), "d.mant + d.plus < (1 << 61)");
  TAVO_ASSERT_TEXT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");

  Fp plus = Fp{d.mant + d.plus, d.exp}.normalize();
  Fp minus = Fp{d.mant - d.minus, d.exp}.normalize_to(plus.e);
  Fp v = Fp{d.mant, d.exp}.normalize_to(plus.e);

  Cached c = cached_power(GAMMA - plus.e - 64);
  plus = plus.mul(c.pow);
  minus = minus.mul(c.pow);
  v = v.mul(c.pow);

  // Widen the interval by one unit each way to cover the multiplication error; anything
  // generated strictly inside (minus1, plus1) and accepted by round_and_weed is safe.
  std::uint64_t plus1 = plus.f + 1;
  std::uint64_t minus1 = minus.f - 1;
  unsigned e = static_cast<unsigned>(-plus.e);
  std::uint64_t mask = (std::uint64_t(1) << e) - 1;

  auto plus1int = static_cast<std::uint32_t>(plus1 >> e);
  std::uint64_t plus1frac = plus1 & mask;
  Pow10 p = max_pow10_no_more_than(plus1int);
  auto exp = static_cast<std::int16_t>(static_cast<int>(p.kappa) - c.minusk + 1);

  std::uint64_t delta1 = plus1 - minus1;
  std::uint64_t delta1frac = delta1 & mask;

  usize i = 0;
  std::uint32_t ten_kappa = p.ten_kappa;
  std::uint32_t remainder = plus1int;
  for (;;) {
    std::uint32_t q = remainder / ten_kappa;
    std::uint32_t r = remainder % ten_kappa;
    buf[i++] = static_cast<char>('0' + q);
    std::uint64_t plus1rem = (std::uint64_t(r) << e) + plus1frac;
    if (plus1rem < delta1)
      return round_and_weed(buf.first(i), exp, plus1rem, delta1, plus1 - v.f,
                            std::uint64_t(ten_kappa) << e, 1);
    if (i > p.kappa) break; // the units digit is out
    ten_kappa /= 10;
    remainder = r;
  }

  std::uint64_t frem = plus1frac;
  std::uint64_t threshold = delta1frac;
  std::uint64_t ulp = 1;
  for (;;) {
    if (i >= buf.size()) return std::nullopt; // not reached for proper inputs; stay in bounds
    frem *= 10;
    threshold *= 10;
    ulp *= 10;
    auto q = static_cast<unsigned>(frem >> e);
    std::uint64_t r = frem & mask;
    buf[i++] = static_cast<char>('0' + q);
    if (r < threshold)
      return round_and_weed(buf.first(i), exp, r, threshold, (plus1 - v.f) * ulp,
                            std::uint64_t(1) << e, ulp);
    frem = r;
  }
}

std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT_TEXT(d.mant < (std::uint64_t(1) << 61), "d.mant < (1 << 61)");
  TAVO_ASSERT_TEXT(!buf.empty(), "!buf.is_empty()");

  Fp v = Fp{d.mant, d.exp}.normalize();
  Cached c = cached_power(GAMMA - v.e - 64);
  v = v.mul(c.pow);

  unsigned e = static_cast<unsigned>(-v.e);
  std::uint64_t mask = (std::uint64_t(1) << e) - 1;
  auto vint = static_cast<std::uint32_t>(v.f >> e);
  std::uint64_t vfrac = v.f & mask;

  // The scaled value is off by less than one unit of its last bit.
  std::uint64_t err = 1;
  Pow10 p = max_pow10_no_more_than(vint);
  auto exp = static_cast<std::int16_t>(static_cast<int>(p.kappa) - c.minusk + 1);

  // Cut the buffer to the digits above 10^limit first, so the value is rounded only once.
  usize len;
  if (exp <= limit) {
    // Not even one digit: only whether v rounds up to 10^limit is left.
    return possibly_round(buf, 0, exp, limit, v.f / 10, std::uint64_t(p.ten_kappa) << e, err << e);
  }
  if (static_cast<usize>(exp - limit) < buf.size())
    len = static_cast<usize>(exp - limit);
  else
    len = buf.size();

  usize i = 0;
  std::uint32_t ten_kappa = p.ten_kappa;
  std::uint32_t remainder = vint;
  for (;;) {
    std::uint32_t q = remainder / ten_kappa;
    std::uint32_t r = remainder % ten_kappa;
    buf[i++] = static_cast<char>('0' + q);
    if (i == len) {
      std::uint64_t vrem = (std::uint64_t(r) << e) + vfrac;
      return possibly_round(buf, len, exp, limit, vrem, std::uint64_t(ten_kappa) << e, err << e);
    }
    if (i > p.kappa) break;
    ten_kappa /= 10;
    remainder = r;
  }

  // Fraction digits while the error, growing tenfold per digit, still leaves a digit's worth of
  // certainty.
  std::uint64_t frem = vfrac;
  std::uint64_t maxerr = std::uint64_t(1) << (e - 1);
  while (err < maxerr) {
    frem *= 10;
    err *= 10;
    auto q = static_cast<unsigned>(frem >> e);
    std::uint64_t r = frem & mask;
    buf[i++] = static_cast<char>('0' + q);
    if (i == len) return possibly_round(buf, len, exp, limit, r, std::uint64_t(1) << e, err);
    frem = r;
  }
  return std::nullopt;
}

DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  if (std::optional<DigitsExp> r = format_shortest_opt(d, buf)) return *r;
  return dragon::format_shortest(d, buf);
}

DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit) {
  if (std::optional<DigitsExp> r = format_exact_opt(d, buf, limit)) return *r;
  return dragon::format_exact(d, buf, limit);
}

} // namespace tavo::num::flt2dec::grisu
