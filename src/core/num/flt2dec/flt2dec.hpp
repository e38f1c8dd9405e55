// Float to decimal: the digit generators (Grisu with the Dragon fallback, and faster ways to the
// same digits: a Dragonbox-style shortest path, 128-bit integer arithmetic and the exact decimal
// expansion of values of moderate size), the decimal and exponential layouts as number parts
// (the flat text is layout.hpp's), and the four text producers that the formatting operations call.
// Nothing here allocates: digits go to the caller's buffer, parts to the caller's part array, and
// the result borrows both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/fmt/parts.hpp>

#include "core/num/flt2dec/decoder.hpp"

namespace tavo::inline TAVO_ABI::num::flt2dec {

using fmt::detail::Formatted;
using fmt::detail::Part;

// Enough digits for the shortest form of either width.
inline constexpr usize MAX_SIG_DIGITS = 17;

enum class Sign : std::uint8_t { Minus, MinusRaw, MinusPlus, MinusPlusRaw };
fmt::Result fmt_debug(Sign s, fmt::Formatter& f);

// The sign text: "", "-" or "+".
inline Str determine_sign(Sign sign, const FullDecoded& decoded, bool negative) noexcept {
  if (decoded.kind == FullDecoded::Kind::Nan) return "";
  if (decoded.kind == FullDecoded::Kind::Zero) {
    switch (sign) {
    case Sign::Minus: return "";
    case Sign::MinusRaw: return negative ? "-" : "";
    case Sign::MinusPlus: return "+";
    case Sign::MinusPlusRaw: return negative ? "-" : "+";
    }
  }
  switch (sign) {
  case Sign::Minus:
  case Sign::MinusRaw: return negative ? "-" : "";
  case Sign::MinusPlus:
  case Sign::MinusPlusRaw: return negative ? "-" : "+";
  }
  return "";
}

// Digits d1 d2 ... (ASCII, first non-zero unless empty) of the value 0.d1d2... · 10^exp.
struct DigitsExp {
  std::span<char> digits;
  std::int16_t exp;
};

// Rounds the digits up by one unit in the last place; returns the digit that a carry out of
// the first place appends ('0' after "10...0", '1' for no digits), if any.
std::optional<char> round_up(std::span<char> d) noexcept;

// An upper bound of the significant digits of the exact decimal expansion of mant · 2^exp.
constexpr usize estimate_max_buf_len(std::int16_t exp) noexcept {
  int e = exp;
  return 21 + (static_cast<usize>((e < 0 ? -12 : 5) * e) >> 4);
}

namespace grisu {
// Shortest digits, or nothing when the fast path cannot prove them (buf: MAX_SIG_DIGITS).
std::optional<DigitsExp> format_shortest_opt(const Decoded& d, std::span<char> buf);
// Correctly rounded digits down to 10^limit (at most buf.size()), or nothing.
std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit);
// The fast path, falling back to Dragon.
DigitsExp format_shortest(const Decoded& d, std::span<char> buf);
DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit);
} // namespace grisu

// The shortest digits as an integer: significand · 10^exponent.
struct ShortestDecimal {
  std::uint64_t significand;
  int exponent;
};

namespace dragonbox {
// Shortest digits of a value decoded from an F (float or double) by Dragonbox-style scaling:
// the same digits as Dragon, never declines.
template <class F>
DigitsExp format_shortest(const Decoded& d, std::span<char> buf);
template <class F>
ShortestDecimal to_decimal(const Decoded& d);
} // namespace dragonbox

// The shortest digits the producers use for a value decoded from an F: the Dragonbox-style path.
template <class F>
DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  return dragonbox::format_shortest<F>(d, buf);
}

namespace expansion {
// Dragon's exact digits from the complete decimal expansion, for values below 2^128 with at most
// 128 binary places; nothing for other values.
std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit);
} // namespace expansion

namespace integer {
// Dragon's exact digits from 128-bit integer arithmetic, for values and digit counts where
// v · 10^q fits (q the power of ten that makes the wanted digits integral, |q| <= 27); nothing
// for other values, when no digit survives, or when rounding carries into a new power of ten.
std::optional<DigitsExp> format_exact_opt(const Decoded& d, std::span<char> buf,
                                          std::int16_t limit);
// The same as an integer, at most `cap` digits: v holds exactly len digits (len <= 38; 0:
// declined, also for cap 0) and the exponent is exp. Flat text is written from v, without a
// digit buffer.
struct Exact {
  u128 v = 0;
  std::uint32_t len = 0;
  std::int32_t exp = 0;
};
Exact exact(std::uint64_t mant, int exp, usize cap, int limit) noexcept;
} // namespace integer

// The exact digits the producers use: the integer path where it applies, else Grisu where it
// can prove up to 17-odd digits, else the exact expansion where it applies, else Dragon.
DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit);

namespace dragon {
DigitsExp format_shortest(const Decoded& d, std::span<char> buf);
DigitsExp format_exact(const Decoded& d, std::span<char> buf, std::int16_t limit);
// k with the decimal exponent of mant · 2^exp (10^(x-1) <= v < 10^x) being k or k + 1.
std::int16_t estimate_scaling_factor(std::uint64_t mant, std::int16_t exp) noexcept;
} // namespace dragon

// The layouts as parts (digits non-empty, first digit non-zero; layout.hpp places them).
// exp <= 0: "0.", zeros, digits; else digits with the point inside or zeros after; then zeros up
// to frac_digits fractional digits. Needs 4 parts.
std::span<const Part> digits_to_dec_str(std::span<const char> buf, std::int16_t exp,
                                        usize frac_digits, std::span<Part> parts);
// d[.ddd][000]e<exp - 1>, with at least min_ndigits digits. Needs 6 parts.
std::span<const Part> digits_to_exp_str(std::span<const char> buf, std::int16_t exp,
                                        usize min_ndigits, bool upper, std::span<Part> parts);

template <class F>
ShortestDecimal shortest_decimal(const Decoded& d) {
  return dragonbox::to_decimal<F>(d);
}

// The digit stages of the exact producers for a finite non-zero value (buf as the producers').
// ndigits significant digits, capped by the exact expansion's length:
DigitsExp exact_exp_digits(const Decoded& d, usize ndigits, std::span<char> buf);
// digits down to 10^-frac_digits, or nothing when none survive rounding:
std::optional<DigitsExp> exact_fixed_digits(const Decoded& d, usize frac_digits,
                                            std::span<char> buf);

// The producers, for F = float or double.
// Shortest digits in decimal notation with at least frac_digits fractional digits.
template <class F>
Formatted to_shortest_str(F v, Sign sign, usize frac_digits, std::span<char> buf,
                          std::span<Part> parts);
// Shortest digits; decimal when low <= exponent < high (exponent as in d.ddd·10^exponent),
// else exponential.
template <class F>
Formatted to_shortest_exp_str(F v, Sign sign, std::int16_t low, std::int16_t high, bool upper,
                              std::span<char> buf, std::span<Part> parts);
// ndigits significant digits (ndigits > 0) in exponential notation.
template <class F>
Formatted to_exact_exp_str(F v, Sign sign, usize ndigits, bool upper, std::span<char> buf,
                           std::span<Part> parts);
// Exactly frac_digits fractional digits in decimal notation.
template <class F>
Formatted to_exact_fixed_str(F v, Sign sign, usize frac_digits, std::span<char> buf,
                             std::span<Part> parts);

} // namespace tavo::num::flt2dec
