// The formatting operations of float and double: the sign mode and the producer chosen by the
// interface and the precision, the digits in a stack buffer, the result padded as parts. Without
// a width a finite value's text is laid out straight into a stack buffer and written at once
// (the producers' digit stages and the same layouts, without parts), when it is short enough;
// digits that come as one integer (shortest, and exact from the integer path) are written
// straight from it.
#include <cstring>
#include <new>

#include <tavo/fmt/digits.hpp>
#include <tavo/fmt/float.hpp>
#include <tavo/fmt/parts.hpp>

#include "core/num/flt2dec/dragonbox.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/num/flt2dec/layout.hpp"

namespace tavo::inline TAVO_ABI::fmt::num {

namespace {

namespace flt2dec = ::tavo::num::flt2dec;
namespace layout = flt2dec::layout;
using flt2dec::DigitsExp;
using flt2dec::Sign;
using layout::BufferDigits;
using layout::IntegerDigits;
using ::tavo::fmt::detail::Formatted;
using ::tavo::fmt::detail::Part;
using Kind = flt2dec::FullDecoded::Kind;

// Digits of an exact conversion: more than the longest exact expansion (estimate_max_buf_len
// of the smallest exponent).
constexpr usize EXACT_BUF = 1024;
// The longest text laid out on the stack; precisions up to FLAT - 8 try it (a sign, "0." and
// the digits always fit then when nothing survives rounding).
constexpr usize FLAT = 128;
// No limit on the place of the last digit: the exponent form counts digits only.
constexpr int NO_LIMIT = -0x8000;

// Room for N parts, left uninitialised: the producers write every part they return.
template <usize N>
struct PartBuf {
  alignas(Part) unsigned char raw[N * sizeof(Part)];
  std::span<Part> span() noexcept { return {std::launder(reinterpret_cast<Part*>(raw)), N}; }
};

// The sign, then the text `layout` writes after it; the parts of `fallback` when it did not fit.
template <class L, class P>
Result write_flat(Formatter& f, Str sign, L layout, P fallback) {
  char out[FLAT];
  usize n = sign.len();
  if (n) out[0] = sign.data()[0]; // "-" or "+"
  if (usize len = layout(std::span<char>(out + n, FLAT - n)))
    return f.write_str(Str::from_utf8_unchecked(out, n + len));
  return f.write_formatted_parts(fallback());
}

// The digits as one integer when the integer path applies to digits down to 10^limit, at most
// `cap` of them: the common case, laid out straight from the integer.
inline flt2dec::integer::Exact integer_digits(const flt2dec::Decoded& d, usize cap, int limit) {
  usize maxlen = flt2dec::estimate_max_buf_len(d.exp);
  return flt2dec::integer::exact(d.mant, d.exp, cap < maxlen ? cap : maxlen, limit);
}

// The digits of an integer-path result in `buf`, for the parts.
inline std::span<const char> buffered(const flt2dec::integer::Exact& x, char* buf) {
  flt2dec::digits::write_padded(x.v, buf, x.len);
  return {buf, x.len};
}

template <class F>
Result decimal_exact(Formatter& f, F v, Sign sign, usize precision) {
  char buf[EXACT_BUF];
  flt2dec::DecodeResult dr = flt2dec::decode(v);
  if (!f.width() && precision < FLAT - 8 && dr.full.kind == Kind::Finite) {
    Str s = flt2dec::determine_sign(sign, dr.full, dr.negative);
    PartBuf<4> parts;
    flt2dec::integer::Exact x = integer_digits(dr.full.finite, EXACT_BUF, -int(precision));
    if (x.len)
      return write_flat(
          f, s,
          [&](std::span<char> out) {
            return layout::write_decimal(IntegerDigits<u128>{x.v, x.len}, x.exp, precision, out);
          },
          [&] {
            return Formatted{s, flt2dec::digits_to_dec_str(buffered(x, buf),
                                                           static_cast<std::int16_t>(x.exp),
                                                           precision, parts.span())};
          });
    if (std::optional<DigitsExp> de = flt2dec::exact_fixed_digits(dr.full.finite, precision, buf))
      return write_flat(
          f, s,
          [&](std::span<char> out) {
            return layout::write_decimal(BufferDigits{de->digits}, de->exp, precision, out);
          },
          [&] {
            return Formatted{
                s, flt2dec::digits_to_dec_str(de->digits, de->exp, precision, parts.span())};
          });
    // Nothing survived rounding: the zero text with the value's sign, "0" or "0.000...".
    char out[FLAT];
    usize n = s.len();
    if (n) out[0] = s.data()[0];
    out[n++] = '0';
    if (precision > 0) {
      out[n++] = '.';
      for (usize i = 0; i < precision; ++i) out[n++] = '0';
    }
    return f.write_str(Str::from_utf8_unchecked(out, n));
  }
  PartBuf<4> parts;
  return f.pad_formatted_parts(flt2dec::to_exact_fixed_str(v, sign, precision, buf, parts.span()));
}

template <class F>
Result decimal_shortest(Formatter& f, F v, Sign sign, usize min_precision) {
  char buf[flt2dec::MAX_SIG_DIGITS];
  flt2dec::DecodeResult dr = flt2dec::decode(v);
  if (!f.width() && dr.full.kind == Kind::Finite) {
    Str s = flt2dec::determine_sign(sign, dr.full, dr.negative);
    flt2dec::ShortestDecimal x = flt2dec::shortest_decimal<F>(dr.full.finite);
    PartBuf<4> parts;
    return write_flat(
        f, s,
        [&](std::span<char> out) {
          unsigned len = flt2dec::digits::decimal_len(x.significand);
          return layout::write_decimal(IntegerDigits<std::uint64_t>{x.significand, len},
                                       x.exponent + static_cast<int>(len), min_precision, out);
        },
        [&] {
          DigitsExp de = flt2dec::format_shortest<F>(dr.full.finite, buf);
          return Formatted{
              s, flt2dec::digits_to_dec_str(de.digits, de.exp, min_precision, parts.span())};
        });
  }
  PartBuf<4> parts;
  return f.pad_formatted_parts(flt2dec::to_shortest_str(v, sign, min_precision, buf, parts.span()));
}

template <class F>
Result display(F v, Formatter& f) {
  Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (std::optional<usize> p = f.precision()) return decimal_exact(f, v, sign, *p);
  return decimal_shortest(f, v, sign, 0);
}

template <class F>
Result debug(F v, Formatter& f) {
  Sign sign = f.sign_plus() ? Sign::MinusPlusRaw : Sign::MinusRaw;
  if (std::optional<usize> p = f.precision()) return decimal_exact(f, v, sign, *p);
  return decimal_shortest(f, v, sign, 1);
}

template <class F>
Result exp_exact(Formatter& f, F v, Sign sign, usize precision, bool upper) {
  // precision + 1 significant digits; the largest precision saturates rather than wrapping to
  // zero digits. Digits beyond the exact expansion are runs of zeros.
  usize ndigits = precision == ~usize(0) ? precision : precision + 1;
  char buf[EXACT_BUF];
  flt2dec::DecodeResult dr = flt2dec::decode(v);
  if (!f.width() && ndigits < FLAT - 8 && dr.full.kind == Kind::Finite) {
    Str s = flt2dec::determine_sign(sign, dr.full, dr.negative);
    PartBuf<6> parts;
    flt2dec::integer::Exact x = integer_digits(dr.full.finite, ndigits, NO_LIMIT);
    if (x.len)
      return write_flat(
          f, s,
          [&](std::span<char> out) {
            return layout::write_exponential(IntegerDigits<u128>{x.v, x.len}, x.exp, ndigits, upper,
                                             out);
          },
          [&] {
            return Formatted{s, flt2dec::digits_to_exp_str(buffered(x, buf),
                                                           static_cast<std::int16_t>(x.exp),
                                                           ndigits, upper, parts.span())};
          });
    DigitsExp de = flt2dec::exact_exp_digits(dr.full.finite, ndigits, buf);
    return write_flat(
        f, s,
        [&](std::span<char> out) {
          return layout::write_exponential(BufferDigits{de.digits}, de.exp, ndigits, upper, out);
        },
        [&] {
          return Formatted{
              s, flt2dec::digits_to_exp_str(de.digits, de.exp, ndigits, upper, parts.span())};
        });
  }
  PartBuf<6> parts;
  return f.pad_formatted_parts(
      flt2dec::to_exact_exp_str(v, sign, ndigits, upper, buf, parts.span()));
}

// The shortest exponential text of a float without padding, [-]d[.ddd]e[-]x, straight from the
// integer and without branches on its digit count: the digits scaled to exactly nine, written
// at fixed places (d, the point, a word of eight), then the exponent where the kept digits end,
// over the digits past them. (The general layout writes the digits pair by pair in a loop
// whose length is the digit count: one mispredicted exit per value of random bits.)
Result exp_shortest_f32(Formatter& f, Str sign, flt2dec::ShortestDecimal x, bool upper) {
  // The sign without a branch (the signs of random values are not predictable): "" or one byte.
  char out[32];
  out[0] = sign.is_empty() ? '+' : sign.data()[0];
  char* o = out + sign.len();
  unsigned n = flt2dec::digits::decimal_len(x.significand); // 1 to 9
  auto v = static_cast<std::uint32_t>(x.significand * flt2dec::digits::POW10[9 - n]);
  std::uint32_t first = v / 100000000;
  std::uint64_t rest = detail::dec_word8(v - first * 100000000);
  o[0] = static_cast<char>('0' + first);
  o[1] = '.';
  std::memcpy(o + 2, &rest, 8);
  o += n > 1 ? n + 1 : 1;
  int e = x.exponent + static_cast<int>(n) - 1;
  bool negative = e < 0;
  auto a = static_cast<std::uint32_t>(negative ? -e : e); // below 100 for floats
  o[0] = upper ? 'E' : 'e';
  o[1] = '-';
  o += 1 + negative;
  // The pair of digits, or its second digit alone.
  auto digits = static_cast<std::uint16_t>(detail::dec_pair_word(a) >> (a < 10 ? 8 : 0));
  std::memcpy(o, &digits, 2);
  o += 1 + (a >= 10);
  return f.write_str(Str::from_utf8_unchecked(out, static_cast<usize>(o - out)));
}

template <class F>
Result exp(F v, bool upper, Formatter& f) {
  Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (std::optional<usize> p = f.precision()) return exp_exact(f, v, sign, *p, upper);
  char buf[flt2dec::MAX_SIG_DIGITS];
  flt2dec::DecodeResult dr = flt2dec::decode(v);
  // With the decimal bounds (0, 0) the shortest exponent form is always exponential.
  if (!f.width() && dr.full.kind == Kind::Finite) {
    Str s = flt2dec::determine_sign(sign, dr.full, dr.negative);
    flt2dec::ShortestDecimal x = flt2dec::dragonbox::to_decimal_inline<F>(dr.full.finite);
    if constexpr (sizeof(F) == 4) return exp_shortest_f32(f, s, x, upper);
    PartBuf<6> parts;
    return write_flat(
        f, s,
        [&](std::span<char> out) {
          unsigned len = flt2dec::digits::decimal_len(x.significand);
          return layout::write_exponential(IntegerDigits<std::uint64_t>{x.significand, len},
                                           x.exponent + static_cast<int>(len), 0, upper, out);
        },
        [&] {
          DigitsExp de = flt2dec::format_shortest<F>(dr.full.finite, buf);
          return Formatted{s,
                           flt2dec::digits_to_exp_str(de.digits, de.exp, 0, upper, parts.span())};
        });
  }
  PartBuf<6> parts;
  return f.pad_formatted_parts(
      flt2dec::to_shortest_exp_str(v, sign, 0, 0, upper, buf, parts.span()));
}

} // namespace

Result display_f64(double v, Formatter& f) {
  return display(v, f);
}
Result display_f32(float v, Formatter& f) {
  return display(v, f);
}
Result debug_f64(double v, Formatter& f) {
  return debug(v, f);
}
Result debug_f32(float v, Formatter& f) {
  return debug(v, f);
}
Result exp_f64(double v, bool upper, Formatter& f) {
  return exp(v, upper, f);
}
Result exp_f32(float v, bool upper, Formatter& f) {
  return exp(v, upper, f);
}

} // namespace tavo::fmt::num
