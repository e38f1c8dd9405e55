// Exact digits from the complete decimal expansion of mant · 2^exp, for values whose expansion
// is short enough to compute with 128-bit integers: integers below 2^128, and fractions with at
// most 128 binary places (which have at most 128 decimal places). The digits are then rounded
// exactly as Dragon rounds them, so this is a faster way to Dragon's result where it applies;
// elsewhere it declines.
#include "core/num/flt2dec/digits.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec::expansion {

namespace {

constexpr std::uint64_t TEN19 = 10000000000000000000u;

// The expansion's significant digits: at most 17 integral and 128 fractional ones, or 39 of an
// integer below 2^128. The value is 0.digits · 10^k.
struct Expansion {
  char digits[160];
  usize len;
  int k;
};

// m < 2^55, 0 <= e and bitlen(m) + e <= 128: the digits of the integer m · 2^e.
void integer_expansion(std::uint64_t m, int e, Expansion& x) {
  u128 v = u128(m) << e;
  usize n;
  if (static_cast<std::uint64_t>(v >> 64) == 0) {
    n = digits::write(static_cast<std::uint64_t>(v), x.digits);
  } else {
    u128 hi = v / TEN19;
    auto lo = static_cast<std::uint64_t>(v - hi * TEN19);
    if (static_cast<std::uint64_t>(hi >> 64) == 0) {
      n = digits::write(static_cast<std::uint64_t>(hi), x.digits);
    } else {
      u128 top = hi / TEN19;
      n = digits::write(static_cast<std::uint64_t>(top), x.digits);
      digits::write_padded(static_cast<std::uint64_t>(hi - top * TEN19), x.digits + n, 19);
      n += 19;
    }
    digits::write_padded(lo, x.digits + n, 19);
    n += 19;
  }
  x.k = static_cast<int>(n);
  while (x.digits[n - 1] == '0') --n;
  x.len = n;
}

// m < 2^55, 1 <= q <= 128: the digits of m / 2^q.
void fraction_expansion(std::uint64_t m, int q, Expansion& x) {
  std::uint64_t integral = q < 64 ? m >> q : 0;
  u128 frac = q < 64 ? u128(m & ((std::uint64_t(1) << q) - 1)) : u128(m);
  usize n = integral ? digits::write(integral, x.digits) : 0;
  int k = static_cast<int>(n);
  // 19 fractional digits at a time: frac · 10^19 = chunk · 2^q + new frac (a 192-bit product).
  while (frac != 0) {
    u128 a = u128(static_cast<std::uint64_t>(frac)) * TEN19;
    u128 b = u128(static_cast<std::uint64_t>(frac >> 64)) * TEN19;
    u128 mid = (a >> 64) + static_cast<std::uint64_t>(b);
    auto top = static_cast<std::uint64_t>((b >> 64) + (mid >> 64));
    auto mid64 = static_cast<std::uint64_t>(mid);
    auto low64 = static_cast<std::uint64_t>(a);
    std::uint64_t chunk;
    if (q < 64) {
      chunk = static_cast<std::uint64_t>(((u128(mid64) << 64) | low64) >> q);
      frac = low64 & ((std::uint64_t(1) << q) - 1);
    } else if (q < 128) {
      chunk = static_cast<std::uint64_t>(((u128(top) << 64) | mid64) >> (q - 64));
      std::uint64_t mask = q == 64 ? 0 : (std::uint64_t(1) << (q - 64)) - 1;
      frac = (u128(mid64 & mask) << 64) | low64;
    } else {
      chunk = top;
      frac = (u128(mid64) << 64) | low64;
    }
    if (n == 0 && chunk == 0) {
      k -= 19; // leading zeros of a value below 1
      continue;
    }
    if (n == 0) {
      unsigned len = digits::decimal_len(chunk);
      k -= static_cast<int>(19 - len);
      digits::write_padded(chunk, x.digits, len);
      n = len;
    } else {
      digits::write_padded(chunk, x.digits + n, 19);
      n += 19;
    }
  }
  while (x.digits[n - 1] == '0') --n;
  x.len = n;
  x.k = k;
}

} // namespace

std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit) {
  TAVO_ASSERT(d.mant > 0);
  TAVO_ASSERT_TEXT(!buf.empty(), "!buf.is_empty()");
  int bits = 64 - __builtin_clzll(d.mant);
  if (bits > 55 || d.exp < -128 || (d.exp >= 0 && bits + d.exp > 128)) return std::nullopt;
  Expansion x;
  if (d.exp >= 0)
    integer_expansion(d.mant, d.exp, x);
  else
    fraction_expansion(d.mant, -d.exp, x);

  // As Dragon: its first estimate of the exponent is exact or one too small. When exact, the
  // exponent becomes the one of v rounded to buf.size() digits, which may be the next power of
  // ten; the digit stream then starts with a zero.
  usize b = buf.size();
  const char* s = x.digits;
  usize slen = x.len;
  int k = x.k;
  bool lead_zero = false;
  if (dragon::estimate_scaling_factor(d.mant, d.exp) == k && slen > b && s[b] >= '5') {
    lead_zero = true;
    for (usize i = 0; i < b && lead_zero; ++i) lead_zero = s[i] == '9';
  }
  if (lead_zero) ++k;
  usize stream_len = slen + lead_zero;
  auto at = [&](usize i) { return lead_zero ? (i == 0 ? '0' : s[i - 1]) : s[i]; };

  usize len = k < limit ? 0 : static_cast<usize>(k - limit) < b ? static_cast<usize>(k - limit) : b;
  if (len >= stream_len) {
    for (usize i = 0; i < stream_len; ++i) buf[i] = at(i);
    for (usize i = stream_len; i < len; ++i) buf[i] = '0';
    return DigitsExp{buf.first(len), static_cast<std::int16_t>(k)};
  }
  for (usize i = 0; i < len; ++i) buf[i] = at(i);
  char next = at(len);
  bool rest_zero = len + 1 == stream_len;
  bool up = next > '5' || (next == '5' && (!rest_zero || len == 0 || (buf[len - 1] & 1) == 1));
  if (up) {
    if (std::optional<char> c = round_up(buf.first(len))) {
      ++k;
      if (k > limit && len < b) buf[len++] = *c;
    }
  }
  return DigitsExp{buf.first(len), static_cast<std::int16_t>(k)};
}

} // namespace tavo::num::flt2dec::expansion
