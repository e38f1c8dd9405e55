// Big-integer helpers of the float parser.
#include "core/num/dec2flt/num.hpp"

#include "core/num/dec2flt/rawfp.hpp"

namespace tavo::inline TAVO_ABI::num::dec2flt {

namespace num {

Big32x40 digits_to_big(Str integral, Str fractional) {
  Big32x40 f = Big32x40::from_small(0);
  for (Str part : {integral, fractional}) {
    for (char c : part) {
      f.mul_small(10);
      f.add_small(static_cast<std::uint32_t>(c - '0'));
    }
  }
  return f;
}

std::uint64_t to_u64(const Big32x40& x) {
  TAVO_ASSERT(x.bit_length() < 64);
  std::uint64_t v = 0;
  for (usize i = x.size; i-- > 0;) v = (v << 32) | x.base[i];
  return v;
}

std::uint64_t get_bits(const Big32x40& x, usize start, usize end) {
  TAVO_ASSERT(end - start <= 64);
  if (start == end) return 0;
  // The highest bit asked for must exist, as for get_bit.
  (void)x.get_bit(end - 1);
  // Gather the (at most three) digits that hold the range, then shift it down.
  usize lo = start / 32, hi = (end - 1) / 32;
  u128 window = 0;
  for (usize i = hi + 1; i-- > lo;) window = (window << 32) | x.base[i];
  window >>= start % 32;
  usize n = end - start;
  return n == 64 ? static_cast<std::uint64_t>(window)
                 : static_cast<std::uint64_t>(window) & ((std::uint64_t(1) << n) - 1);
}

std::strong_ordering compare_with_half_ulp(const Big32x40& f, usize ones_place) {
  if (ones_place == 0) return std::strong_ordering::less;
  usize half_bit = ones_place - 1;
  if (!f.get_bit(half_bit)) return std::strong_ordering::less;
  // Any one bit below the half bit: whole digits first, then the digit holding it.
  usize d = half_bit / 32;
  for (usize i = 0; i < d; ++i)
    if (f.base[i] != 0) return std::strong_ordering::greater;
  std::uint32_t below = f.base[d] & ((std::uint32_t(1) << (half_bit % 32)) - 1);
  return below != 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace num

namespace rawfp {

Fp big_to_fp(const Big32x40& f) {
  usize end = f.bit_length();
  if (end == 0) panicking::panic("big_to_fp: unexpectedly, input is zero", TAVO_HERE());
  usize start = end > 64 ? end - 64 : 0;
  std::uint64_t leading = num::get_bits(f, start, end);
  auto e = static_cast<std::int16_t>(start);
  Fp rounded_down = Fp{leading, e}.normalize();
  auto half = num::compare_with_half_ulp(f, start);
  if (half == std::strong_ordering::less ||
      (half == std::strong_ordering::equal && leading % 2 == 0))
    return rounded_down;
  if (leading == ~std::uint64_t(0))
    return Fp{std::uint64_t(1) << 63, static_cast<std::int16_t>(e + 1)};
  return Fp{leading + 1, e}.normalize();
}

} // namespace rawfp

} // namespace tavo::num::dec2flt
