// layer: core
// The common case of float parsing, compiled into the caller: an optional sign, at most 19
// digits with an optional point, an optional exponent of at most four digits, and a value that
// Clinger's exact case (w and 10^q both exact floats, so one rounding) or an unambiguous 128-bit
// product in the normal range gives. It lives in a header because a call into the library cost
// as much as parsing a short number, and more where the caller's loop would overlap parses.
// Everything else is declined, and the library's parser reads the whole text again; wherever
// this path answers, that one gives the same bits. It builds on <tavo/num.hpp>, which includes
// it, and the library's parser is built on the same pieces.
#pragma once

#include <cstdint>
#include <optional>

#include <tavo/num/ascii_digits.hpp>
#include <tavo/str.hpp>

namespace tavo::inline TAVO_ABI::num::detail {

// 5^q for POW5_MIN_Q <= q <= POW5_MAX_Q scaled into [2^127, 2^128) and rounded down, as
// {high, low} halves: 5^q ~ POW5_128[q - POW5_MIN_Q] * 2^(((q * 217706) >> 16) - q - 127). The
// range covers every decimal exponent that a 64-bit significand can bring into f64 range. The
// library's table, read by the callers' copies of the parser.
inline constexpr int POW5_MIN_Q = -342;
inline constexpr int POW5_MAX_Q = 308;
inline constexpr usize N_POW5 = POW5_MAX_Q - POW5_MIN_Q + 1;
TAVO_API extern const std::uint64_t POW5_128[N_POW5][2];

inline constexpr std::uint64_t INT_POW10[20] = {1u,
                                                10u,
                                                100u,
                                                1000u,
                                                10000u,
                                                100000u,
                                                1000000u,
                                                10000000u,
                                                100000000u,
                                                1000000000u,
                                                10000000000u,
                                                100000000000u,
                                                1000000000000u,
                                                10000000000000u,
                                                100000000000000u,
                                                1000000000000000u,
                                                10000000000000000u,
                                                100000000000000000u,
                                                1000000000000000000u,
                                                10000000000000000000u};

// The layout of an IEEE binary format and its exactly representable powers of ten.
template <class F>
struct FloatFormat;
template <>
struct FloatFormat<double> {
  using Bits = std::uint64_t;
  static constexpr int SIG_BITS = 52; // stored fraction bits
  static constexpr int EXP_BITS = 11;
  static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
template <>
struct FloatFormat<float> {
  using Bits = std::uint32_t;
  static constexpr int SIG_BITS = 23;
  static constexpr int EXP_BITS = 8;
  static constexpr float POW10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

// The product of w (normalised) and the table's 128-bit 5^q, q within the table: its high word
// and, where needed, the low one; the product's top bit is bit 127 or 126 (upper) and its
// weight in the value is 2^lead.
struct Product {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  bool refined = false; // the second product was added: the error is below 2 units of lo
  int upper = 0;
  int lead = 0;
};

// w != 0.
inline Product product(std::uint64_t w, std::int64_t q) noexcept {
  int lz = __builtin_clzll(w);
  w <<= lz;
  const std::uint64_t* t = POW5_128[q - POW5_MIN_Q];
  u128 p1 = u128(w) * t[0];
  Product p;
  p.hi = static_cast<std::uint64_t>(p1 >> 64);
  p.lo = static_cast<std::uint64_t>(p1);
  // The true product w × 5^q (scaled) lies in [x, x + err) in units of the low word: the low
  // half of the table entry is missing from the first product, and its own truncation from
  // the second. The second product is needed only where the first's error could carry into
  // the bits that decide the rounding (at least the nine below them are in the high word).
  if ((p.hi & 0x1FF) == 0x1FF) {
    u128 p2 = u128(w) * t[1];
    auto add = static_cast<std::uint64_t>(p2 >> 64);
    p.lo += add;
    p.hi += p.lo < add;
    p.refined = true;
  }
  p.upper = static_cast<int>(p.hi >> 63);
  p.lead = static_cast<int>((q * 217706) >> 16) + 63 - lz + p.upper;
  return p;
}

// The float just below (or at) w × 10^q as computed from a 128-bit product, whether it rounds
// up, and whether the product's error leaves that rounding in doubt. The computed product
// never exceeds the true one and falls short of it by far less than half a unit.
struct Approx {
  std::uint64_t bits_down = 0;
  bool round_up = false;
  bool ambiguous = false;
  std::uint64_t bits() const noexcept { return bits_down + round_up; }
};

// The rounding of a product whose value is a normal float; nothing when it is not one.
template <class F>
inline std::optional<Approx> round_normal(const Product& p) noexcept {
  using Fmt = FloatFormat<F>;
  constexpr int P = Fmt::SIG_BITS + 1; // significant bits of a normal value
  constexpr int BIAS = (1 << (Fmt::EXP_BITS - 1)) - 1;
  if (p.lead < 1 - BIAS || p.lead > BIAS) return std::nullopt;
  // The kept bits, the rounding bit and at least nine more are in the high word, so the general
  // rule of the 128-bit product reduces to 64-bit tests.
  int rest_bits = 64 - P - 2 + p.upper;
  std::uint64_t mask = (std::uint64_t(1) << rest_bits) - 1;
  std::uint64_t keep = p.hi >> (rest_bits + 1);
  bool round = (p.hi >> rest_bits) & 1;
  std::uint64_t rest_hi = p.hi & mask;
  bool ambiguous = (p.refined && rest_hi == mask && p.lo == ~std::uint64_t(0)) ||
                   (round && rest_hi == 0 && p.lo == 0);
  constexpr std::uint64_t SIG_MASK = (std::uint64_t(1) << Fmt::SIG_BITS) - 1;
  std::uint64_t bits_down = (std::uint64_t(p.lead + BIAS) << Fmt::SIG_BITS) | (keep & SIG_MASK);
  return Approx{bits_down, round && ((rest_hi | p.lo) != 0 || (keep & 1)), ambiguous};
}

// More digits than a significand holds are declined; scanning stops at a block's end once there
// are more than this many in a part (so a long text costs little before it is declined).
inline constexpr std::int64_t SCAN_DIGITS = 19;

// Digits, eight at a time while a block is all digits, then one at a time (integral parts are
// mostly short, where that beats taking a block's leading digits at once).
inline const char* integral_digits(const char* p, const char* end, std::uint64_t& w) noexcept {
  const char* const first = p;
  while (end - p >= 8) {
    std::uint64_t v = load8(p);
    if (!eight_digits(v)) break;
    w = w * 100000000 + eight_digits_value(v);
    p += 8;
    if (p - first > SCAN_DIGITS) return p;
  }
  for (; p != end; ++p) {
    unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
    if (d > 9) break;
    w = w * 10 + d;
  }
  return p;
}
// Digits, eight at a time, and the digits before the first other byte of a block at once: no
// loop whose exit depends on the number of digits while eight bytes can be loaded.
inline const char* fractional_digits(const char* p, const char* end, std::uint64_t& w) noexcept {
  const char* const first = p;
  while (end - p >= 8) {
    std::uint64_t v = load8(p);
    std::uint64_t other = non_digit_bytes(v);
    if (other != 0) {
      auto n = static_cast<unsigned>(__builtin_ctzll(other)) >> 3;
      w = w * INT_POW10[n] + leading_digits_value(v, n);
      return p + n;
    }
    w = w * 100000000 + eight_digits_value(v);
    p += 8;
    if (p - first > SCAN_DIGITS) return p;
  }
  for (; p != end; ++p) {
    unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
    if (d > 9) break;
    w = w * 10 + d;
  }
  return p;
}

// The `error` of a Parsed that parse_common declined (0 is success, 1 + a kind an error).
inline constexpr std::uint8_t DECLINED = 0xff;

// The common case described above, or DECLINED.
template <class F>
inline Parsed<F> parse_common(Str text) noexcept {
  using Fmt = FloatFormat<F>;
  using Bits = typename Fmt::Bits;
  constexpr Parsed<F> declined{F(0), DECLINED};
  const char* p = text.data();
  const char* const end = p + text.len();
  if (p == end) return declined;
  // The signs without a branch: those of random numbers are not predictable.
  bool negative = *p == '-';
  p += negative || *p == '+';
  const char* const first = p;
  std::uint64_t w = 0;
  p = integral_digits(p, end, w);
  std::int64_t digits = p - first;
  std::int64_t q = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    p = fractional_digits(p, end, w);
    q = fraction - p;
    digits -= q;
  }
  if (digits == 0 || digits > 19) return declined;
  if (p != end) {
    if ((*p | 0x20) != 'e') return declined; // 'e' or 'E'
    ++p;
    bool negative_exp = p != end && *p == '-';
    p += p != end && (negative_exp || *p == '+');
    if (end - p < 1 || end - p > 4) return declined;
    std::int64_t e = 0;
    for (; p != end; ++p) {
      unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
      if (d > 9) return declined;
      e = e * 10 + d;
    }
    q += negative_exp ? -e : e;
  }
  F v;
  constexpr std::uint64_t MAX_EXACT_W = std::uint64_t(1) << (Fmt::SIG_BITS + 1);
  constexpr auto MAX_EXACT_Q = static_cast<std::int64_t>(sizeof(Fmt::POW10) / sizeof(F) - 1);
#ifdef __FAST_MATH__
  // Divisions may be rounded twice (as a multiplication by the reciprocal): products only.
  constexpr std::int64_t MIN_EXACT_Q = 0;
#else
  constexpr std::int64_t MIN_EXACT_Q = -MAX_EXACT_Q;
#endif
  if (w <= MAX_EXACT_W && q >= MIN_EXACT_Q && q <= MAX_EXACT_Q) {
    v = q < 0 ? F(w) / Fmt::POW10[-q] : F(w) * Fmt::POW10[q];
  } else if (w == 0) {
    v = F(0);
  } else {
    if (q < POW5_MIN_Q || q > POW5_MAX_Q) return declined;
    std::optional<Approx> a = round_normal<F>(product(w, q));
    if (!a || a->ambiguous) return declined;
    v = __builtin_bit_cast(F, static_cast<Bits>(a->bits()));
  }
  Bits sign = static_cast<Bits>(static_cast<Bits>(negative) << (Fmt::SIG_BITS + Fmt::EXP_BITS));
  return {__builtin_bit_cast(F, static_cast<Bits>(__builtin_bit_cast(Bits, v) | sign)), 0};
}

} // namespace tavo::num::detail
