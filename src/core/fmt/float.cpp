// The formatting operations of float and double: the sign mode and the producer chosen by the
// interface and the precision, the digits in a stack buffer, the result padded as parts.
#include <tavo/fmt/float.hpp>
#include <tavo/fmt/parts.hpp>

#include "core/num/flt2dec/flt2dec.hpp"

namespace tavo::fmt::num {

namespace {

namespace flt2dec = ::tavo::num::flt2dec;
using flt2dec::Sign;
using numfmt::Part;

// Digits of an exact conversion: more than the longest exact expansion (estimate_max_buf_len
// of the smallest exponent).
constexpr usize EXACT_BUF = 1024;

// Part has no default state; the producers overwrite every part they return.
#define TAVO_PARTS4                                                                                \
  { Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0) }
#define TAVO_PARTS6                                                                                \
  { Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0) }

template <class F>
Result decimal_exact(Formatter& f, F v, Sign sign, usize precision) {
  char buf[EXACT_BUF];
  Part parts[4] = TAVO_PARTS4;
  return f.pad_formatted_parts(flt2dec::to_exact_fixed_str(v, sign, precision, buf, parts));
}

template <class F>
Result decimal_shortest(Formatter& f, F v, Sign sign, usize min_precision) {
  char buf[flt2dec::MAX_SIG_DIGITS];
  Part parts[4] = TAVO_PARTS4;
  return f.pad_formatted_parts(flt2dec::to_shortest_str(v, sign, min_precision, buf, parts));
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
Result exp(F v, bool upper, Formatter& f) {
  Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (std::optional<usize> p = f.precision()) {
    // precision + 1 significant digits; the largest precision saturates rather than wrapping
    // to zero digits. Digits beyond the exact expansion are runs of zeros.
    usize ndigits = *p == ~usize(0) ? *p : *p + 1;
    char buf[EXACT_BUF];
    Part parts[6] = TAVO_PARTS6;
    return f.pad_formatted_parts(flt2dec::to_exact_exp_str(v, sign, ndigits, upper, buf, parts));
  }
  char buf[flt2dec::MAX_SIG_DIGITS];
  Part parts[6] = TAVO_PARTS6;
  return f.pad_formatted_parts(flt2dec::to_shortest_exp_str(v, sign, 0, 0, upper, buf, parts));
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
