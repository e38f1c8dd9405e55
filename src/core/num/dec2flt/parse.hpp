// The grammar of decimal float literals: the sign, the digits before and after the point and
// the exponent, with the shortcuts for exponents too large for any float. Nothing here
// computes a value; the digits are kept as views into the text.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>

#include <tavo/num/ascii_digits.hpp>

namespace tavo::inline TAVO_ABI::num::dec2flt::parse {

enum class Sign : std::uint8_t { Positive, Negative };

// integral.fractional × 10^exp, zeros kept as written.
struct Decimal {
  Str integral;
  Str fractional;
  std::int64_t exp = 0;
  friend bool operator==(const Decimal&, const Decimal&) = default;
};

class ParseResult {
 public:
  enum class Kind : std::uint8_t { Valid, ShortcutToInf, ShortcutToZero, Invalid };
  static ParseResult valid(Decimal d) noexcept { return ParseResult(Kind::Valid, d); }
  static ParseResult shortcut_to_inf() noexcept { return ParseResult(Kind::ShortcutToInf, {}); }
  static ParseResult shortcut_to_zero() noexcept { return ParseResult(Kind::ShortcutToZero, {}); }
  static ParseResult invalid() noexcept { return ParseResult(Kind::Invalid, {}); }
  Kind kind() const noexcept { return kind_; }
  // Only meaningful for Valid.
  const Decimal& decimal() const noexcept { return decimal_; }
  friend bool operator==(const ParseResult&, const ParseResult&) = default;

 private:
  ParseResult(Kind k, Decimal d) noexcept : decimal_(d), kind_(k) {}
  Decimal decimal_;
  Kind kind_;
};

fmt::Result fmt_debug(Sign s, fmt::Formatter& f);
fmt::Result fmt_debug(const Decimal& d, fmt::Formatter& f);
fmt::Result fmt_debug(const ParseResult& r, fmt::Formatter& f);

namespace detail {
inline bool is_digit(unsigned char c) noexcept {
  return unsigned(c - '0') < 10;
}
using ::tavo::num::detail::non_digit_bytes;
// The end of the run of ASCII digits that starts at p. Where eight bytes can be loaded, the
// digits before the first other byte are taken at once: no loop whose length depends on the
// text, whose exit would be mispredicted.
inline const char* eat_digits(const char* p, const char* end) {
  while (end - p >= 8) {
    std::uint64_t other = non_digit_bytes(num::detail::load8(p));
    if (other != 0) return p + (static_cast<unsigned>(__builtin_ctzll(other)) >> 3);
    p += 8;
  }
  for (; p != end && is_digit(static_cast<unsigned char>(*p)); ++p) {
  }
  return p;
}
inline Str sub(const char* b, const char* e) noexcept {
  return Str::from_utf8_unchecked(b, static_cast<usize>(e - b));
}
} // namespace detail

// A leading "+" or "-" and the rest; the text must not be empty.
inline std::pair<Sign, Str> extract_sign(Str s, TAVO_CALLER_PARAMS) {
  if (s.is_empty()) panicking::panic_bounds_check(0, 0, TAVO_CALLER);
  // Without branches: the sign of random numbers is not predictable.
  unsigned char c = s.byte(0);
  bool negative = c == '-';
  usize skip = negative || c == '+';
  return {negative ? Sign::Negative : Sign::Positive, s.slice_unchecked(skip, s.len())};
}

[[gnu::always_inline]] inline ParseResult parse_exp(Str integral, Str fractional, Str rest) {
  const char* p = rest.begin();
  const char* end = rest.end();
  if (p == end) return ParseResult::invalid();
  bool negative = *p == '-';
  p += negative || *p == '+'; // no branch: the sign of exponents is not predictable either
  if (p == end) return ParseResult::invalid();
  std::int64_t e = 0;
  if (end - p <= 17) {
    // Short enough to fit whatever its digits (the common case).
    for (; p != end; ++p) {
      unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
      if (d > 9) return ParseResult::invalid();
      e = e * 10 + d;
    }
    return ParseResult::valid({integral, fractional, negative ? -e : e});
  }
  // Leading zeros are skipped, the digits after them counted and, up to 17 of them,
  // accumulated.
  usize significant = 0;
  for (; p != end; ++p) {
    unsigned d = static_cast<unsigned char>(*p) - unsigned('0');
    if (d > 9) return ParseResult::invalid();
    significant += significant != 0 || d != 0;
    if (significant <= 17) e = e * 10 + d;
  }
  if (significant >= 18) {
    // Beyond every float range, whatever the significand, unless the significand is zero:
    // zero times any power of ten is zero (so "0e100000000000000000" is 0, not infinity).
    auto zero = [](Str s) {
      for (char c : s)
        if (c != '0') return false;
      return true;
    };
    if (zero(integral) && zero(fractional)) return ParseResult::shortcut_to_zero();
    return negative ? ParseResult::shortcut_to_zero() : ParseResult::shortcut_to_inf();
  }
  return ParseResult::valid({integral, fractional, negative ? -e : e});
}

// The text without its sign.
inline ParseResult parse_decimal(Str s) {
  if (s.is_empty()) return ParseResult::invalid();
  const char* begin = s.begin();
  const char* end = s.end();
  const char* p = detail::eat_digits(begin, end);
  Str integral = detail::sub(begin, p);
  if (p == end) return ParseResult::valid({integral, Str(), 0});
  if (*p == 'e' || *p == 'E') {
    if (integral.is_empty()) return ParseResult::invalid(); // no digits before the exponent
    return parse_exp(integral, Str(), detail::sub(p + 1, end));
  }
  if (*p == '.') {
    const char* f = p + 1;
    p = detail::eat_digits(f, end);
    Str fractional = detail::sub(f, p);
    if (integral.is_empty() && fractional.is_empty()) return ParseResult::invalid();
    if (p == end) return ParseResult::valid({integral, fractional, 0});
    if (*p == 'e' || *p == 'E') return parse_exp(integral, fractional, detail::sub(p + 1, end));
  }
  return ParseResult::invalid();
}

} // namespace tavo::num::dec2flt::parse
