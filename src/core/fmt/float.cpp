// The formatting operations of float and double: the sign mode and the producer chosen by the
// interface and the precision, the digits in a stack buffer, the result padded as parts.
#include <cstring>
#include <new>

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

// Room for N parts, left uninitialised: the producers write every part they return.
template <usize N>
struct PartBuf {
  alignas(Part) unsigned char raw[N * sizeof(Part)];
  std::span<Part> span() noexcept { return {std::launder(reinterpret_cast<Part*>(raw)), N}; }
};

// Parts are a few bytes long: constant-size copies inline, a call to memcpy would not.
inline void copy_short(char* dst, const char* src, usize len) noexcept {
  for (; len >= 8; len -= 8, dst += 8, src += 8) std::memcpy(dst, src, 8);
  for (; len > 0; --len) *dst++ = *src++;
}

// Without a width a short text is assembled on the stack and written at once; anything else
// goes through the padding of parts.
Result emit(Formatter& f, const numfmt::Formatted& text) {
  constexpr usize FLAT = 128;
  if (!f.width()) {
    char out[FLAT];
    usize n = text.sign.len();
    if (n) out[0] = text.sign.data()[0]; // "-" or "+"
    for (const Part& p : text.parts) {
      usize len = p.len();
      if (len > FLAT - n) return f.write_formatted_parts(text);
      switch (p.kind()) {
      case Part::Kind::Copy: copy_short(out + n, p.bytes(), len); break;
      case Part::Kind::Zero: std::memset(out + n, '0', len); break;
      case Part::Kind::Num: {
        std::uint16_t v = p.value();
        for (usize i = len; i-- > 0; v /= 10) out[n + i] = static_cast<char>('0' + v % 10);
        break;
      }
      }
      n += len;
    }
    return f.write_str(Str::from_utf8_unchecked(out, n));
  }
  return f.pad_formatted_parts(text);
}

template <class F>
Result decimal_exact(Formatter& f, F v, Sign sign, usize precision) {
  char buf[EXACT_BUF];
  PartBuf<4> parts;
  return emit(f, flt2dec::to_exact_fixed_str(v, sign, precision, buf, parts.span()));
}

template <class F>
Result decimal_shortest(Formatter& f, F v, Sign sign, usize min_precision) {
  char buf[flt2dec::MAX_SIG_DIGITS];
  PartBuf<4> parts;
  return emit(f, flt2dec::to_shortest_str(v, sign, min_precision, buf, parts.span()));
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
  PartBuf<6> parts;
  return emit(f, flt2dec::to_exact_exp_str(v, sign, ndigits, upper, buf, parts.span()));
}

template <class F>
Result exp(F v, bool upper, Formatter& f) {
  Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
  if (std::optional<usize> p = f.precision()) return exp_exact(f, v, sign, *p, upper);
  char buf[flt2dec::MAX_SIG_DIGITS];
  PartBuf<6> parts;
  return emit(f, flt2dec::to_shortest_exp_str(v, sign, 0, 0, upper, buf, parts.span()));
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
