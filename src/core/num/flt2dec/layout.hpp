// The decimal and exponential layouts of the digits d1 d2 ... dn of the value 0.d1d2...dn·10^exp:
// where the digits, the point, the runs of zeros and the exponent go, decided once here and
// rendered by an output, either as number parts (for padding) or as flat text. Flat text takes
// its digits from a buffer or straight from the integer that holds them.
#pragma once

#include <cstring>
#include <span>

#include <tavo/fmt/parts.hpp>

#include "core/num/flt2dec/digits.hpp"

namespace tavo::inline TAVO_ABI::num::flt2dec::layout {

using fmt::detail::Part;

// An output has text(bytes, n), zeros(n), digits(point) (all n digits, with a point after the
// first `point` of them when point > 0) and exponent(x) (the decimal digits of x).

// exp <= 0: "0.", -exp zeros, the digits; 0 < exp < n: the digits with the point after exp of
// them; else the digits and exp - n zeros. Then zeros up to frac_digits fractional digits, after
// a point if there was none.
template <class Out>
inline void decimal(usize n, int exp, usize frac_digits, Out& out) {
  if (exp <= 0) {
    auto z = static_cast<usize>(-exp);
    out.text("0.", 2);
    out.zeros(z);
    out.digits(0);
    if (frac_digits > n && frac_digits - n > z) out.zeros(frac_digits - n - z);
    return;
  }
  auto e = static_cast<usize>(exp);
  if (e < n) {
    out.digits(e);
    if (frac_digits > n - e) out.zeros(frac_digits - (n - e));
    return;
  }
  out.digits(0);
  out.zeros(e - n);
  if (frac_digits > 0) {
    out.text(".", 1);
    out.zeros(frac_digits);
  }
}

// d[.ddd][000]e<exp - 1>, with at least min_ndigits digits; a point when there are two or more.
template <class Out>
inline void exponential(usize n, int exp, usize min_ndigits, bool upper, Out& out) {
  out.digits(n > 1 || min_ndigits > 1 ? 1 : 0);
  if (min_ndigits > n) out.zeros(min_ndigits - n);
  int x = exp - 1;
  if (x < 0) {
    out.text(upper ? "E-" : "e-", 2);
    out.exponent(static_cast<unsigned>(-x));
  } else {
    out.text(upper ? "E" : "e", 1);
    out.exponent(static_cast<unsigned>(x));
  }
}

// The layout as parts borrowing the digits (at most 6 parts).
class PartsOut {
 public:
  PartsOut(std::span<const char> digits, std::span<Part> parts) noexcept
      : d_(digits), parts_(parts) {}
  void text(const char* s, usize n) noexcept { parts_[n_++] = Part::copy(s, n); }
  void zeros(usize n) noexcept { parts_[n_++] = Part::zero(n); }
  void digits(usize point) noexcept {
    if (point == 0) {
      parts_[n_++] = Part::copy(d_.data(), d_.size());
      return;
    }
    parts_[n_++] = Part::copy(d_.data(), point);
    parts_[n_++] = Part::copy(".");
    parts_[n_++] = Part::copy(d_.data() + point, d_.size() - point);
  }
  void exponent(unsigned x) noexcept { parts_[n_++] = Part::num(static_cast<std::uint16_t>(x)); }
  std::span<const Part> parts() const noexcept { return parts_.first(n_); }

 private:
  std::span<const char> d_;
  std::span<Part> parts_;
  usize n_ = 0;
};

// Texts here are short: copies and fills inline, calls to memcpy and memset would not. Digits
// were just stored two at a time; byte loads take them straight from those stores, wider loads
// spanning several stores would wait for them.
inline void copy_bytes(char* dst, const char* src, usize n) noexcept {
  for (; n > 0; --n) *dst++ = *src++;
}
inline void fill_zeros(char* dst, usize n) noexcept {
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): eight digit bytes, no string
  for (; n >= 8; n -= 8, dst += 8) std::memcpy(dst, "00000000", 8);
  for (; n > 0; --n) *dst++ = '0';
}

// Digits in a buffer.
struct BufferDigits {
  std::span<const char> d;
  usize len() const noexcept { return d.size(); }
  void write(char* o, usize point) const noexcept {
    if (point == 0) {
      copy_bytes(o, d.data(), d.size());
      return;
    }
    copy_bytes(o, d.data(), point);
    o[point] = '.';
    copy_bytes(o + point + 1, d.data() + point, d.size() - point);
  }
};

// Exactly n digits of an integer v (10^(n-1) <= v < 10^n; U is std::uint64_t or u128).
template <class U>
struct IntegerDigits {
  U v;
  unsigned n;
  usize len() const noexcept { return n; }
  void write(char* o, usize point) const noexcept {
    if (point == 0) {
      digits::write_padded(v, o, n);
      return;
    }
    // The digits one place to the right, then the first ones back over the point's place.
    digits::write_padded(v, o + 1, n);
    for (usize i = 0; i < point; ++i) o[i] = o[i + 1];
    o[point] = '.';
  }
};

// The layout as flat text into a buffer; nothing is written past it, and length() is 0 when the
// text did not fit.
template <class Digits>
class FlatOut {
 public:
  FlatOut(const Digits& digits, std::span<char> out) noexcept
      : d_(digits), begin_(out.data()), o_(out.data()), end_(out.data() + out.size()) {}
  void text(const char* s, usize n) noexcept {
    if (room(n)) {
      copy_bytes(o_, s, n);
      o_ += n;
    }
  }
  void zeros(usize n) noexcept {
    if (room(n)) {
      fill_zeros(o_, n);
      o_ += n;
    }
  }
  void digits(usize point) noexcept {
    usize n = d_.len() + (point != 0);
    if (room(n)) {
      d_.write(o_, point);
      o_ += n;
    }
  }
  void exponent(unsigned x) noexcept {
    usize n = x < 10 ? 1 : x < 100 ? 2 : x < 1000 ? 3 : x < 10000 ? 4 : 5;
    if (room(n)) {
      for (usize i = n; i-- > 0; x /= 10) o_[i] = static_cast<char>('0' + x % 10);
      o_ += n;
    }
  }
  usize length() const noexcept { return fits_ ? static_cast<usize>(o_ - begin_) : 0; }

 private:
  bool room(usize n) noexcept {
    fits_ = fits_ && n <= static_cast<usize>(end_ - o_);
    return fits_;
  }
  Digits d_;
  char* begin_;
  char* o_;
  char* end_;
  bool fits_ = true;
};

// Flat decimal and exponential text (no sign) into `out`: the length, or 0 when it did not fit.
template <class Digits>
inline usize write_decimal(const Digits& d, int exp, usize frac_digits, std::span<char> out) {
  FlatOut<Digits> o(d, out);
  decimal(d.len(), exp, frac_digits, o);
  return o.length();
}
template <class Digits>
inline usize write_exponential(const Digits& d, int exp, usize min_ndigits, bool upper,
                               std::span<char> out) {
  FlatOut<Digits> o(d, out);
  exponential(d.len(), exp, min_ndigits, upper, o);
  return o.length();
}

} // namespace tavo::num::flt2dec::layout
