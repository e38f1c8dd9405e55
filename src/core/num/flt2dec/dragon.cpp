// Dragon (Steele and White, with the scaling estimate of Dragon4): exact digits from big-integer
// arithmetic on v = mant / scale. Always succeeds; the fallback of the fast path.
#include "core/num/bignum.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/tables.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::dragon {

using bignum::Big32x40;

namespace {

// x · 10^n for n < 512, from the 10^(2^i) tables.
Big32x40& mul_pow10(Big32x40& x, unsigned n) {
  TAVO_DEBUG_ASSERT(n < 512);
  if (n & 7) x.mul_small(tables::POW10[n & 7]);
  if (n & 8) x.mul_small(tables::POW10[8]);
  if (n & 16) x.mul_digits(tables::POW10TO16);
  if (n & 32) x.mul_digits(tables::POW10TO32);
  if (n & 64) x.mul_digits(tables::POW10TO64);
  if (n & 128) x.mul_digits(tables::POW10TO128);
  if (n & 256) x.mul_digits(tables::POW10TO256);
  return x;
}

// x / (2 · 10^n), rounded down.
Big32x40& div_2pow10(Big32x40& x, usize n) {
  constexpr usize LARGEST = std::size(tables::POW10) - 1;
  while (n > LARGEST) {
    x.div_rem_small(tables::POW10[LARGEST]);
    n -= LARGEST;
  }
  x.div_rem_small(tables::TWOPOW10[n]);
  return x;
}

// The next digit of mant / scale (< 10), leaving the remainder in mant.
inline unsigned next_digit(Big32x40& mant, const Big32x40& scale, const Big32x40& scale2,
                           const Big32x40& scale4, const Big32x40& scale8) {
  unsigned d = 0;
  if (mant >= scale8) {
    mant.sub(scale8);
    d += 8;
  }
  if (mant >= scale4) {
    mant.sub(scale4);
    d += 4;
  }
  if (mant >= scale2) {
    mant.sub(scale2);
    d += 2;
  }
  if (mant >= scale) {
    mant.sub(scale);
    d += 1;
  }
  return d;
}

} // namespace

std::int16_t estimate_scaling_factor(std::uint64_t mant, std::int16_t exp) noexcept {
  // Bits of mant - 1: log2(mant) rounded up, an overestimate that keeps k from being too small.
  std::int64_t nbits = mant == 1 ? 0 : 64 - __builtin_clzll(mant - 1);
  // 1292913986 = floor(2^32 · log10 2)
  return static_cast<std::int16_t>(((nbits + exp) * 1292913986) >> 32);
}

DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT(d.minus > 0);
  TAVO_ASSERT(d.plus > 0);
  TAVO_ASSERT_TEXT(d.mant + d.plus >= d.mant, "d.mant.checked_add(d.plus).is_some()");
  TAVO_ASSERT_TEXT(d.mant >= d.minus, "d.mant.checked_sub(d.minus).is_some()");
  TAVO_ASSERT_TEXT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");

  // `a < b` in the rounding-interval tests becomes `a <= b` when the ends are included.
  bool inclusive = d.inclusive;
  auto below = [inclusive](const Big32x40& a, const Big32x40& b) {
    return inclusive ? a <= b : a < b;
  };

  int k = estimate_scaling_factor(d.mant + d.plus, d.exp);

  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 minus = Big32x40::from_u64(d.minus);
  Big32x40 plus = Big32x40::from_u64(d.plus);
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0) {
    scale.mul_pow2(static_cast<usize>(-d.exp));
  } else {
    mant.mul_pow2(static_cast<usize>(d.exp));
    minus.mul_pow2(static_cast<usize>(d.exp));
    plus.mul_pow2(static_cast<usize>(d.exp));
  }
  if (k >= 0) {
    mul_pow10(scale, static_cast<unsigned>(k));
  } else {
    mul_pow10(mant, static_cast<unsigned>(-k));
    mul_pow10(minus, static_cast<unsigned>(-k));
    mul_pow10(plus, static_cast<unsigned>(-k));
  }

  // The estimate may be one too small: then 10^k is still below the upper end.
  if (below(scale, Big32x40(mant).add(plus))) {
    ++k;
  } else {
    mant.mul_small(10);
    minus.mul_small(10);
    plus.mul_small(10);
  }

  Big32x40 scale2 = scale;
  scale2.mul_pow2(1);
  Big32x40 scale4 = scale;
  scale4.mul_pow2(2);
  Big32x40 scale8 = scale;
  scale8.mul_pow2(3);

  bool down, up;
  usize i = 0;
  for (;;) {
    TAVO_DEBUG_ASSERT(i < buf.size());
    unsigned digit = next_digit(mant, scale, scale2, scale4, scale8);
    buf[i++] = static_cast<char>('0' + digit);
    // Stop once the digits so far, or the next one up, lie inside the interval.
    down = below(mant, minus);
    up = below(scale, Big32x40(mant).add(plus));
    if (down || up) break;
    mant.mul_small(10);
    minus.mul_small(10);
    plus.mul_small(10);
  }

  // Both candidates fit: take the closer one (up on a tie, which shortest outputs never meet).
  if (up && (!down || Big32x40(mant).mul_pow2(1) >= scale)) {
    if (std::optional<char> c = round_up(buf.first(i))) {
      buf[i++] = *c;
      ++k;
    }
  }
  return {buf.first(i), static_cast<std::int16_t>(k)};
}

DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT_TEXT(d.mant < (std::uint64_t(1) << 61), "d.mant < (1 << 61)");
  TAVO_ASSERT_TEXT(!buf.empty(), "!buf.is_empty()");

  int k = estimate_scaling_factor(d.mant, d.exp);

  Big32x40 mant = Big32x40::from_u64(d.mant);
  Big32x40 scale = Big32x40::from_small(1);
  if (d.exp < 0)
    scale.mul_pow2(static_cast<usize>(-d.exp));
  else
    mant.mul_pow2(static_cast<usize>(d.exp));
  if (k >= 0)
    mul_pow10(scale, static_cast<unsigned>(k));
  else
    mul_pow10(mant, static_cast<unsigned>(-k));

  // The estimate may be one too small; the exponent also grows when v rounded to buf.size()
  // digits reaches 10^k, i.e. mant + scale / (2 · 10^size) >= scale.
  Big32x40 half_unit = scale;
  if (div_2pow10(half_unit, buf.size()).add(mant) >= scale)
    ++k;
  else
    mant.mul_small(10);

  usize len;
  if (k < limit)
    len = 0;
  else if (static_cast<usize>(k - limit) < buf.size())
    len = static_cast<usize>(k - limit);
  else
    len = buf.size();

  if (len > 0) {
    Big32x40 scale2 = scale;
    scale2.mul_pow2(1);
    Big32x40 scale4 = scale;
    scale4.mul_pow2(2);
    Big32x40 scale8 = scale;
    scale8.mul_pow2(3);
    for (usize i = 0; i < len; ++i) {
      if (mant.is_zero()) {
        // The rest is exact zeros: nothing to round.
        for (usize j = i; j < len; ++j) buf[j] = '0';
        return {buf.first(len), static_cast<std::int16_t>(k)};
      }
      unsigned digit = next_digit(mant, scale, scale2, scale4, scale8);
      buf[i] = static_cast<char>('0' + digit);
      mant.mul_small(10);
    }
  }

  // Round half to even on the digits kept; a tie with no digit kept rounds up.
  std::strong_ordering order = mant <=> Big32x40(scale).mul_small(5);
  if (order > 0 || (order == 0 && (len == 0 || (buf[len - 1] & 1) == 1))) {
    if (std::optional<char> c = round_up(buf.first(len))) {
      ++k;
      if (k > limit && len < buf.size()) buf[len++] = *c;
    }
  }
  return {buf.first(len), static_cast<std::int16_t>(k)};
}

} // namespace tavo::num::flt2dec::dragon
