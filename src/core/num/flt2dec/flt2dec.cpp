// The sign rule, rounding up, the layouts as parts, and the text producers.
#include "core/num/flt2dec/flt2dec.hpp"

#include <cstring>
#include <limits>

#include "core/num/flt2dec/layout.hpp"
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec {

namespace {

// Turns a float into a sign and a list of number parts. The four producers at the end share one
// path: check the buffers, decode the value, choose the sign text, answer NaN, infinity and zero
// from fixed text, and for other values generate digits into buf and lay them out in parts. Digits
// travel as a DigitsExp, read as 0.d1d2... times 10^exp, so the exponent shown in scientific form
// is exp - 1. The result refers to the caller's storage, which must outlive it.
constexpr std::int16_t I16_MIN = std::numeric_limits<std::int16_t>::min();

// Only the first n parts are exposed; the rest of the caller's array may be unset. The span still
// points into that array, so reusing it changes the result.
Formatted formatted(Str sign, std::span<Part> parts, usize n) noexcept {
  return Formatted{sign, std::span<const Part>(parts.data(), n)};
}

// NaN, infinity or zero when the value is one of those; the zero text takes frac_digits.
Formatted special_or_zero(Str sign, const FullDecoded& full, usize frac_digits,
                          std::span<Part> parts) noexcept {
  switch (full.kind) {
  case FullDecoded::Kind::Nan: parts[0] = Part::copy("NaN"); return formatted(sign, parts, 1);
  case FullDecoded::Kind::Infinite: parts[0] = Part::copy("inf"); return formatted(sign, parts, 1);
  // Callers send finite values here only after replacing them with a zero, so default means zero.
  // With frac_digits 2 the parts are "0." and a run of two zeros; with 0 the point is dropped as
  // well.
  default:
    if (frac_digits > 0) {
      parts[0] = Part::copy("0.");
      parts[1] = Part::zero(frac_digits);
      return formatted(sign, parts, 2);
    }
    parts[0] = Part::copy("0");
    return formatted(sign, parts, 1);
  }
}

// The emptiness check must come first because the second one reads buf[0]. A leading '0' is
// refused since exp gives the place of the first significant digit.
void check_digits(std::span<const char> buf) {
  TAVO_ASSERT_TEXT(!buf.empty(), "!buf.is_empty()");
  TAVO_ASSERT_TEXT(buf[0] > '0', "buf[0] > b'0'");
}

} // namespace

fmt::Result fmt_debug(Sign s, fmt::Formatter& f) {
  switch (s) {
  case Sign::Minus: return f.write_str("Minus");
  case Sign::MinusRaw: return f.write_str("MinusRaw");
  case Sign::MinusPlus: return f.write_str("MinusPlus");
  case Sign::MinusPlusRaw: return f.write_str("MinusPlusRaw");
  }
  return {};
}

fmt::Result fmt_debug(const Decoded& d, fmt::Formatter& f) {
  return f.debug_struct("Decoded")
      .field("mant", d.mant)
      .field("minus", d.minus)
      .field("plus", d.plus)
      .field("exp", d.exp)
      .field("inclusive", d.inclusive)
      .finish();
}

fmt::Result fmt_debug(const FullDecoded& d, fmt::Formatter& f) {
  switch (d.kind) {
  case FullDecoded::Kind::Nan: return f.write_str("Nan");
  case FullDecoded::Kind::Infinite: return f.write_str("Infinite");
  case FullDecoded::Kind::Zero: return f.write_str("Zero");
  case FullDecoded::Kind::Finite: return f.debug_tuple("Finite").field(d.finite).finish();
  }
  return {};
}

std::optional<char> round_up(std::span<char> d) noexcept {
  usize n = d.size();
  // i ends just past the last digit that is not 9. "1299" stops at i = 2, the 2 becomes 3 and the
  // tail is zeroed, giving "1300".
  usize i = n;
  while (i > 0 && d[i - 1] == '9') --i;
  if (i > 0) {
    ++d[i - 1];
    for (usize j = i; j < n; ++j) d[j] = '0';
    return std::nullopt;
  }
  // All nines: "99" becomes "10" and the returned '0' is the extra digit. The length stays the
  // same, so the caller must raise its exponent by one and append the digit only if its limit and
  // buffer allow.
  if (n > 0) {
    d[0] = '1';
    for (usize j = 1; j < n; ++j) d[j] = '0';
    return '0';
  }
  return '1';
}

DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit) {
  // A generator that declines may already have written into buf; the next one starts again from
  // the first digit, so nothing partial is kept. Dragon comes last because it always returns a
  // result.
  if (std::optional<DigitsExp> r = integer::format_exact_opt(d, buf, limit)) return *r;
  // Grisu's 64-bit scaled value carries about 19 digits; beyond that it always declines.
  int k = dragon::estimate_scaling_factor(d.mant, d.exp) + 1;
  // Counts digits from the leading place down to 10^limit: k = 3 and limit = -2 want 5. The test
  // on k avoids casting a negative difference to unsigned. As k may be one too high, the count may
  // be too, which affects only whether Grisu is tried.
  usize wanted = k <= limit ? 0 : static_cast<usize>(k - limit);
  if (wanted > buf.size()) wanted = buf.size();
  if (wanted <= 19)
    if (std::optional<DigitsExp> r = grisu::format_exact_opt(d, buf, limit)) return *r;
  if (std::optional<DigitsExp> r = expansion::format_exact_opt(d, buf, limit)) return *r;
  return dragon::format_exact(d, buf, limit);
}

std::span<const Part> digits_to_dec_str(std::span<const char> buf, std::int16_t exp,
                                        usize frac_digits, std::span<Part> parts) {
  check_digits(buf);
  TAVO_ASSERT_TEXT(parts.size() >= 4, "parts.len() >= 4");
  layout::PartsOut out(buf, parts);
  // For example, "1234" with exp 2 and frac_digits 3 reads 12.340.
  layout::decimal(buf.size(), exp, frac_digits, out);
  return out.parts();
}

std::span<const Part> digits_to_exp_str(std::span<const char> buf, std::int16_t exp,
                                        usize min_ndigits, bool upper, std::span<Part> parts) {
  check_digits(buf);
  TAVO_ASSERT_TEXT(parts.size() >= 6, "parts.len() >= 6");
  layout::PartsOut out(buf, parts);
  // Takes exp unchanged, although the printed exponent is one lower: "1234" with exp 2 and
  // min_ndigits 6 reads 1.23400e1.
  layout::exponential(buf.size(), exp, min_ndigits, upper, out);
  return out.parts();
}

DigitsExp exact_exp_digits(const Decoded& d, usize ndigits, std::span<char> buf) {
  usize maxlen = estimate_max_buf_len(d.exp);
  // Either condition is enough because only the smaller of ndigits and maxlen is used, so the
  // first(trunc) below stays in bounds.
  TAVO_ASSERT_TEXT(buf.size() >= ndigits || buf.size() >= maxlen,
                   "buf.len() >= ndigits || buf.len() >= maxlen");
  // Digits past maxlen are zeros of the exact expansion: they become a run of zeros.
  usize trunc = ndigits < maxlen ? ndigits : maxlen;
  // With the lowest possible limit, the buffer length alone decides how many digits come out.
  return format_exact(d, buf.first(trunc), I16_MIN);
}

std::optional<DigitsExp> exact_fixed_digits(const Decoded& d, usize frac_digits,
                                            std::span<char> buf) {
  usize maxlen = estimate_max_buf_len(d.exp);
  TAVO_ASSERT_TEXT(buf.size() >= maxlen, "buf.len() >= maxlen");
  // Digits down to 10^-frac_digits; a limit beyond the 16-bit range is as good as none.
  std::int16_t limit =
      frac_digits < 0x8000 ? static_cast<std::int16_t>(-static_cast<int>(frac_digits)) : I16_MIN;
  DigitsExp de = format_exact(d, buf.first(maxlen), limit);
  // An exp at or below limit means no digit at or above 10^limit remains. With frac_digits 2,
  // 0.001 has exp -2 and gives nothing, while 0.007 rounds up to the digit "1" with exp -1. The
  // empty case must stop here, as digits_to_dec_str refuses empty digits.
  if (de.exp <= limit) return std::nullopt;
  return de;
}

template <class F>
Formatted to_shortest_str(F v, Sign sign, usize frac_digits, std::span<char> buf,
                          std::span<Part> parts) {
  TAVO_ASSERT_TEXT(parts.size() >= 4, "parts.len() >= 4");
  TAVO_ASSERT_TEXT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  DecodeResult dr = decode(v);
  // The sign is taken from the decoded class as well as the sign bit, since NaN and zero follow
  // their own rules.
  Str s = determine_sign(sign, dr.full, dr.negative);
  if (dr.full.kind != FullDecoded::Kind::Finite)
    return special_or_zero(s, dr.full, frac_digits, parts);
  DigitsExp de = format_shortest<F>(dr.full.finite, buf);
  return Formatted{s, digits_to_dec_str(de.digits, de.exp, frac_digits, parts)};
}

template <class F>
Formatted to_shortest_exp_str(F v, Sign sign, std::int16_t low, std::int16_t high, bool upper,
                              std::span<char> buf, std::span<Part> parts) {
  TAVO_ASSERT_TEXT(parts.size() >= 6, "parts.len() >= 6");
  TAVO_ASSERT_TEXT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  // Equal bounds are allowed and make an empty range, so every finite value and zero then use
  // exponential form.
  TAVO_ASSERT_TEXT(low <= high, "dec_bounds.0 <= dec_bounds.1");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  switch (dr.full.kind) {
  case FullDecoded::Kind::Nan:
  case FullDecoded::Kind::Infinite: return special_or_zero(s, dr.full, 0, parts);
  case FullDecoded::Kind::Zero:
    // Zero counts as having exponent 0, so it is tested against the same half-open range as other
    // values.
    if (low <= 0 && 0 < high)
      parts[0] = Part::copy("0");
    else
      parts[0] = Part::copy(upper ? "0E0" : "0e0");
    return formatted(s, parts, 1);
  case FullDecoded::Kind::Finite: break;
  }
  DigitsExp de = format_shortest<F>(dr.full.finite, buf);
  // 1234 is held as 0.1234 times 10^4 but compared as 1.234 times 10^3, hence 3. Using int keeps
  // the subtraction from wrapping at the 16-bit minimum.
  int vis_exp = static_cast<int>(de.exp) - 1;
  if (low <= vis_exp && vis_exp < high)
    return Formatted{s, digits_to_dec_str(de.digits, de.exp, 0, parts)};
  return Formatted{s, digits_to_exp_str(de.digits, de.exp, 0, upper, parts)};
}

template <class F>
Formatted to_exact_exp_str(F v, Sign sign, usize ndigits, bool upper, std::span<char> buf,
                           std::span<Part> parts) {
  TAVO_ASSERT_TEXT(parts.size() >= 6, "parts.len() >= 6");
  // Zero digits would hand the generators an empty buffer, which they reject.
  TAVO_ASSERT(ndigits > 0);
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  switch (dr.full.kind) {
  case FullDecoded::Kind::Nan:
  case FullDecoded::Kind::Infinite: return special_or_zero(s, dr.full, 0, parts);
  case FullDecoded::Kind::Zero:
    // The leading 0 counts as a digit, so ndigits 3 gives 0.00e0.
    if (ndigits > 1) {
      parts[0] = Part::copy("0.");
      parts[1] = Part::zero(ndigits - 1);
      parts[2] = Part::copy(upper ? "E0" : "e0");
      return formatted(s, parts, 3);
    }
    parts[0] = Part::copy(upper ? "0E0" : "0e0");
    return formatted(s, parts, 1);
  case FullDecoded::Kind::Finite: break;
  }
  DigitsExp de = exact_exp_digits(dr.full.finite, ndigits, buf);
  // ndigits is passed again as the minimum, so that digits cut off at the expansion's length are
  // made up with zeros.
  return Formatted{s, digits_to_exp_str(de.digits, de.exp, ndigits, upper, parts)};
}

template <class F>
Formatted to_exact_fixed_str(F v, Sign sign, usize frac_digits, std::span<char> buf,
                             std::span<Part> parts) {
  TAVO_ASSERT_TEXT(parts.size() >= 4, "parts.len() >= 4");
  DecodeResult dr = decode(v);
  Str s = determine_sign(sign, dr.full, dr.negative);
  if (dr.full.kind != FullDecoded::Kind::Finite)
    return special_or_zero(s, dr.full, frac_digits, parts);
  // The buffer size needed depends on the exponent, so it is checked in this call; NaN, infinity
  // and zero never touch buf.
  std::optional<DigitsExp> de = exact_fixed_digits(dr.full.finite, frac_digits, buf);
  if (!de) {
    // Nothing survived rounding: a zero with the value's sign.
    FullDecoded zero = FullDecoded::zero();
    // s still comes from the original value, so -0.001 with two fractional digits reads -0.00 even
    // under Sign::Minus, where a true zero has no sign.
    return special_or_zero(s, zero, frac_digits, parts);
  }
  return Formatted{s, digits_to_dec_str(de->digits, de->exp, frac_digits, parts)};
}

// The producer templates are defined in this source file, so other sources can link only to the
// types instantiated here.
#define TAVO_FLT2DEC_INSTANTIATE(F)                                                                \
  template Formatted to_shortest_str<F>(F, Sign, usize, std::span<char>, std::span<Part>);         \
  template Formatted to_shortest_exp_str<F>(F, Sign, std::int16_t, std::int16_t, bool,             \
                                            std::span<char>, std::span<Part>);                     \
  template Formatted to_exact_exp_str<F>(F, Sign, usize, bool, std::span<char>, std::span<Part>);  \
  template Formatted to_exact_fixed_str<F>(F, Sign, usize, std::span<char>, std::span<Part>);
TAVO_FLT2DEC_INSTANTIATE(float)
TAVO_FLT2DEC_INSTANTIATE(double)
#undef TAVO_FLT2DEC_INSTANTIATE

} // namespace tavo::num::flt2dec
