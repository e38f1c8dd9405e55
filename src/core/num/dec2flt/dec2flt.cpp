// Text to f32/f64: the driver. The callers compile the common case in (the header
// <tavo/detail/float_parse.hpp>) and hand the rest to this one: the grammar splits the text into
// sign, digits and exponent, and the first 19 significant digits become a 64-bit significand w
// with a power of ten q. Then, cheapest first:
// 1. zero digits: a zero of the sign; huge exponents were already cut short by the grammar;
// 2. Clinger's fast path when w and 10^q are exact floats;
// 3. the 128-bit product, accepted when its error cannot change the rounding (with more than
//    19 digits the value lies between w and w + 1 times 10^q, so both must round alike);
// 4. otherwise an exact comparison with the halfway point above the float the product gives.
#include <limits>

#include <tavo/num.hpp>

#include "core/num/dec2flt/algorithm.hpp"

namespace tavo::inline TAVO_ABI::num {

namespace dec2flt {

namespace parse {
fmt::Result fmt_debug(Sign s, fmt::Formatter& f) {
  return f.write_str(s == Sign::Positive ? "Positive" : "Negative");
}
fmt::Result fmt_debug(const Decimal& d, fmt::Formatter& f) {
  return f.debug_struct("Decimal")
      .field("integral", d.integral)
      .field("fractional", d.fractional)
      .field("exp", d.exp)
      .finish();
}
fmt::Result fmt_debug(const ParseResult& r, fmt::Formatter& f) {
  switch (r.kind()) {
  case ParseResult::Kind::Valid: return f.debug_tuple("Valid").field(r.decimal()).finish();
  case ParseResult::Kind::ShortcutToInf: return f.write_str("ShortcutToInf");
  case ParseResult::Kind::ShortcutToZero: return f.write_str("ShortcutToZero");
  case ParseResult::Kind::Invalid: return f.write_str("Invalid");
  }
  TAVO_UNREACHABLE();
}
} // namespace parse

namespace {

// Out of line: rare, and it would crowd the registers of the common path.
template <class F>
[[gnu::noinline]] typename rawfp::RawFloat<F>::Bits slow(const algorithm::Digits& digits,
                                                         std::uint64_t bits_down) {
  return algorithm::round_by_comparison<F>(digits, bits_down);
}

// The value of a Valid decimal. Its leading digits are read again rather than accumulated while
// the grammar scans: here digits are mostly many, and a sum over all of them is one long chain
// of dependent multiplications.
template <class F>
F convert(const parse::Decimal& dec) {
  using R = rawfp::RawFloat<F>;
  using Bits = typename R::Bits;
  algorithm::Digits digits = algorithm::significant_digits(dec);
  algorithm::Leading lead = algorithm::leading_digits(digits);
  if (lead.w == 0) return F(0); // every digit is zero
  if (!lead.truncated)
    if (auto v = algorithm::fast_path<F>(lead.w, lead.q)) return *v;
  algorithm::Approx a = algorithm::eisel_lemire<F>(lead.w, lead.q);
  if (!lead.truncated) {
    if (!a.ambiguous) return R::from_bits(static_cast<Bits>(a.bits()));
  } else {
    algorithm::Approx b = algorithm::eisel_lemire<F>(lead.w + 1, lead.q);
    if (!a.ambiguous && !b.ambiguous && a.bits() == b.bits())
      return R::from_bits(static_cast<Bits>(a.bits()));
  }
  return R::from_bits(slow<F>(digits, a.bits_down));
}

// "inf", "infinity" or "nan", in any case.
template <class F>
[[gnu::noinline]] std::optional<F> special(Str s) {
  auto is = [&](Str word) {
    if (s.len() != word.len()) return false;
    for (usize i = 0; i < s.len(); ++i)
      if ((s.byte(i) | 0x20) != word.byte(i)) return false;
    return true;
  };
  if (is("inf") || is("infinity")) return std::numeric_limits<F>::infinity();
  if (is("nan")) return std::numeric_limits<F>::quiet_NaN();
  return std::nullopt;
}

template <class F>
constexpr tavo::num::detail::Parsed<F> fail(FloatErrorKind k) {
  return {F(0), static_cast<std::uint8_t>(static_cast<std::uint8_t>(k) + 1)};
}

// The sign bit set without a branch (it also makes "-nan" a negative NaN).
template <class F>
inline F with_sign(F v, parse::Sign sign) {
  using R = rawfp::RawFloat<F>;
  auto neg = static_cast<typename R::Bits>(sign == parse::Sign::Negative);
  return R::from_bits(R::to_bits(v) | neg << (R::SIG_BITS + R::EXP_BITS));
}

// Every text (rest: the text after its sign, r: its grammar): the grammar's shortcuts and
// errors, long significands, every range of values.
template <class F>
tavo::num::detail::Parsed<F> general(Str rest, parse::Sign sign, const parse::ParseResult& r) {
  F v = F(0);
  switch (r.kind()) {
  case parse::ParseResult::Kind::Valid: v = convert<F>(r.decimal()); break;
  case parse::ParseResult::Kind::ShortcutToInf: v = std::numeric_limits<F>::infinity(); break;
  case parse::ParseResult::Kind::ShortcutToZero: v = F(0); break;
  case parse::ParseResult::Kind::Invalid:
    if (auto sp = special<F>(rest)) {
      v = *sp;
      break;
    }
    return fail<F>(FloatErrorKind::Invalid);
  }
  return {with_sign(v, sign), 0};
}

// The exported parser sees what the callers' common case declined (or whatever an older
// caller passes): the whole grammar, then the general conversion.
template <class F>
tavo::num::detail::Parsed<F> dec2flt(Str s) {
  if (s.is_empty()) [[unlikely]]
    return fail<F>(FloatErrorKind::Empty);
  auto [sign, rest] = parse::extract_sign(s);
  return general<F>(rest, sign, parse::parse_decimal(rest));
}

} // namespace

} // namespace dec2flt

namespace detail {
Parsed<double> parse_f64(Str text) {
  return dec2flt::dec2flt<double>(text);
}
Parsed<float> parse_f32(Str text) {
  return dec2flt::dec2flt<float>(text);
}
} // namespace detail

} // namespace tavo::num
