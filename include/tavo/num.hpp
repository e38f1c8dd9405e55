// layer: core
/// \file
/// Parsing numbers from text: integers of every width in radix 2 to 36, 32- and 64-bit floats
/// (correctly rounded, ties to even), booleans and single characters; the error values of those
/// parsers and of checked integer conversions; non-zero integers. (The error of a checked
/// conversion of an integer into a character, CharTryFromError, is in <tavo/chars.hpp>.)
/// `tavo::parse<T>(text)` picks the parser for T.
///
/// Example (examples/doc/num.cpp):
/// \include num.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include <tavo/fmt.hpp>
#include <tavo/result.hpp>
#include <tavo/str.hpp>

/// Numbers from text, and checked integer conversions.
namespace tavo::inline TAVO_ABI::num {

// ---- error values ------------------------------------------------------------------------------
/// Why an integer did not parse: empty text, a character that is no digit of the radix, a value
/// above or below the type's range, or zero for a NonZero.
enum class IntErrorKind : std::uint8_t { Empty, InvalidDigit, PosOverflow, NegOverflow, Zero };
/// Debug: the kind's name (`InvalidDigit`).
TAVO_API fmt::Result fmt_debug(IntErrorKind k, fmt::Formatter& f);

/// The error of the integer parsers. Display is the description; Debug is
/// `ParseIntError { kind: InvalidDigit }`.
class ParseIntError {
 public:
  /// The error of the given kind.
  constexpr explicit ParseIntError(IntErrorKind kind) noexcept : kind_(kind) {}
  /// Why the text did not parse.
  constexpr IntErrorKind kind() const noexcept { return kind_; }
  /// The fixed text of the kind: "cannot parse integer from empty string", "invalid digit found in
  /// string", "number too large to fit in target type", "number too small to fit in target type",
  /// "number would be zero for non-zero type".
  TAVO_API Str description() const noexcept;
  /// Display: the description.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `ParseIntError { kind: <kind> }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// Whether both have the same kind.
  friend constexpr bool operator==(ParseIntError, ParseIntError) noexcept = default;

 private:
  IntErrorKind kind_;
};

/// The error of try_from(): a checked conversion between integer types did not fit. Display is
/// "out of range integral type conversion attempted", Debug `TryFromIntError(())`.
class TryFromIntError {
 public:
  /// The fixed text "out of range integral type conversion attempted".
  TAVO_API Str description() const noexcept;
  /// Display: the description.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `TryFromIntError(())`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// All such errors are equal.
  friend constexpr bool operator==(TryFromIntError, TryFromIntError) noexcept = default;
};

/// Why a float did not parse: empty text, or anything else that is no float.
enum class FloatErrorKind : std::uint8_t { Empty, Invalid };
/// Debug: the kind's name.
TAVO_API fmt::Result fmt_debug(FloatErrorKind k, fmt::Formatter& f);

/// The error of the float parsers. Display is "cannot parse float from empty string" or
/// "invalid float literal"; Debug `ParseFloatError { kind: Invalid }`.
class ParseFloatError {
 public:
  /// The error of the given kind.
  constexpr explicit ParseFloatError(FloatErrorKind kind) noexcept : kind_(kind) {}
  /// Why the text did not parse.
  constexpr FloatErrorKind kind() const noexcept { return kind_; }
  /// The fixed text of the kind.
  TAVO_API Str description() const noexcept;
  /// Display: the description.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `ParseFloatError { kind: <kind> }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// Whether both have the same kind.
  friend constexpr bool operator==(ParseFloatError, ParseFloatError) noexcept = default;

 private:
  FloatErrorKind kind_;
};

/// The error of parse_bool(). Display is "provided string was not `true` or `false`"; Debug
/// `ParseBoolError { _priv: () }`.
class ParseBoolError {
 public:
  /// The fixed text "provided string was not `true` or `false`".
  TAVO_API Str description() const noexcept;
  /// Display: the description.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `ParseBoolError { _priv: () }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// All such errors are equal.
  friend constexpr bool operator==(ParseBoolError, ParseBoolError) noexcept = default;
};

/// Why a character did not parse: empty text, or more than one character.
enum class CharErrorKind : std::uint8_t { EmptyString, TooManyChars };
/// Debug: the kind's name.
TAVO_API fmt::Result fmt_debug(CharErrorKind k, fmt::Formatter& f);

/// The error of parse_char(). Display is "cannot parse char from empty string" or "too many
/// characters in string"; Debug `ParseCharError { kind: TooManyChars }`.
class ParseCharError {
 public:
  /// The error of the given kind.
  constexpr explicit ParseCharError(CharErrorKind kind) noexcept : kind_(kind) {}
  /// Why the text did not parse.
  constexpr CharErrorKind kind() const noexcept { return kind_; }
  /// The fixed text of the kind.
  TAVO_API Str description() const noexcept;
  /// Display: the description.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `ParseCharError { kind: <kind> }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// Whether both have the same kind.
  friend constexpr bool operator==(ParseCharError, ParseCharError) noexcept = default;

 private:
  CharErrorKind kind_;
};

// ---- integers ----------------------------------------------------------------------------------
namespace detail {
// The fixed-width type each integer type is parsed as (machine words and `long long` map onto
// the exact-width type of their size and signedness).
template <class T>
struct FixedOf;
template <fmt::Integer T>
struct FixedOf<T> {
  static constexpr bool is_signed = fmt::detail::is_signed_int<T>;
  using type = std::conditional_t<
      sizeof(T) == 1, std::conditional_t<is_signed, std::int8_t, std::uint8_t>,
      std::conditional_t<
          sizeof(T) == 2, std::conditional_t<is_signed, std::int16_t, std::uint16_t>,
          std::conditional_t<
              sizeof(T) == 4, std::conditional_t<is_signed, std::int32_t, std::uint32_t>,
              std::conditional_t<sizeof(T) == 8,
                                 std::conditional_t<is_signed, std::int64_t, std::uint64_t>,
                                 std::conditional_t<is_signed, i128, u128>>>>>;
};

// What the exported parsers return: a plain pair that travels in registers (a Result would
// travel through memory), turned into a Result inline. error is 0, or 1 + the error kind.
template <class T>
struct Parsed {
  T value;
  std::uint8_t error;
};

/// Declares the exported parsers of one integer type (machinery; undefined after its uses).
#define TAVO_NUM_DECLARE_PARSE(T)                                                                  \
  TAVO_API Parsed<T> from_str_radix_fixed(std::type_identity<T>, Str text, std::uint32_t radix,    \
                                          const Location& caller);                                 \
  TAVO_API Parsed<T> from_str_fixed(std::type_identity<T>, Str text);
TAVO_NUM_DECLARE_PARSE(std::int8_t)
TAVO_NUM_DECLARE_PARSE(std::int16_t)
TAVO_NUM_DECLARE_PARSE(std::int32_t)
TAVO_NUM_DECLARE_PARSE(std::int64_t)
TAVO_NUM_DECLARE_PARSE(i128)
TAVO_NUM_DECLARE_PARSE(std::uint8_t)
TAVO_NUM_DECLARE_PARSE(std::uint16_t)
TAVO_NUM_DECLARE_PARSE(std::uint32_t)
TAVO_NUM_DECLARE_PARSE(std::uint64_t)
TAVO_NUM_DECLARE_PARSE(u128)
#undef TAVO_NUM_DECLARE_PARSE

} // namespace detail
} // namespace tavo::num

#include <tavo/detail/int_parse.hpp>

namespace tavo::inline TAVO_ABI::num {
namespace detail {
template <class T, class F>
Result<T, ParseIntError> int_result(Parsed<F> r) {
  if (r.error != 0) [[unlikely]]
    return Err(ParseIntError(static_cast<IntErrorKind>(r.error - 1)));
  return static_cast<T>(r.value);
}
} // namespace detail

/// The integer T written in `radix`: an optional sign ("+" always, "-" for signed types) and one
/// or more digits of the radix ('0'-'9', then 'a'-'z' or 'A'-'Z'); nothing else. Fails with
/// ParseIntError. A radix outside 2..36 panics at the caller's location with
/// "from_str_radix_int: must lie in the range `[2, 36]` - found {}".
template <fmt::Integer T>
Result<T, ParseIntError> from_str_radix(Str text, std::uint32_t radix, TAVO_CALLER_PARAMS) {
  using F = typename detail::FixedOf<T>::type;
  return detail::int_result<T>(
      detail::from_str_radix_fixed(std::type_identity<F>{}, text, radix, TAVO_CALLER));
}

/// The integer T written in decimal, as from_str_radix(text, 10). Up to 64 bits the parser is
/// compiled into the caller.
template <fmt::Integer T>
Result<T, ParseIntError> from_str(Str text) {
  using F = typename detail::FixedOf<T>::type;
  if constexpr (sizeof(F) <= 8)
    return detail::int_result<T>(detail::parse_int<F, 10>(text, 10));
  else
    return detail::int_result<T>(detail::from_str_fixed(std::type_identity<F>{}, text));
}

/// The value converted to T, or TryFromIntError when it does not fit.
template <fmt::Integer T, fmt::Integer U>
constexpr Result<T, TryFromIntError> try_from(U v) noexcept {
  using WS = i128;
  using WU = u128;
  constexpr bool t_signed = fmt::detail::is_signed_int<T>;
  constexpr bool u_signed = fmt::detail::is_signed_int<U>;
  constexpr WU t_max =
      t_signed ? (WU(1) << (sizeof(T) * 8 - 1)) - 1 : ~WU(0) >> (128 - sizeof(T) * 8);
  bool fits;
  if constexpr (u_signed) {
    WS s = static_cast<WS>(v);
    constexpr WS t_min = t_signed ? -WS(t_max) - 1 : 0;
    fits = s >= t_min && (s < 0 || WU(s) <= t_max);
  } else {
    fits = static_cast<WU>(v) <= t_max;
  }
  if (!fits) return Err(TryFromIntError{});
  return static_cast<T>(v);
}

/// An integer known not to be zero.
/// Made by make() or from_str(); Display and Debug are the integer's.
template <fmt::Integer T>
class NonZero {
 public:
  /// `v`, or nullopt when it is zero.
  static constexpr std::optional<NonZero> make(T v) noexcept {
    if (v == 0) return std::nullopt;
    return NonZero(v);
  }
  /// The integer.
  constexpr T get() const noexcept { return v_; }
  /// Parsed as T in radix 10; an error of T is returned as it is, and 0 gives `Zero`.
  static Result<NonZero, ParseIntError> from_str(Str text) {
    const T v = TAVO_TRY(num::from_str<T>(text));
    if (v == 0) return Err(ParseIntError(IntErrorKind::Zero));
    return NonZero(v);
  }
  /// Display: the integer's.
  fmt::Result fmt_display(fmt::Formatter& f) const { return fmt::fmt_display(v_, f); }
  /// Debug: the integer's.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt::fmt_debug(v_, f); }
  /// Whether both hold the same integer.
  friend constexpr bool operator==(NonZero, NonZero) noexcept = default;
  /// The integers' order.
  friend constexpr auto operator<=>(NonZero, NonZero) noexcept = default;

 private:
  constexpr explicit NonZero(T v) noexcept : v_(v) {}
  T v_;
};

// ---- floats, booleans, characters --------------------------------------------------------------
namespace detail {
// Any text, the whole grammar and every range; the common case is compiled into the caller
// first (<tavo/detail/float_parse.hpp>).
TAVO_API Parsed<double> parse_f64(Str text);
TAVO_API Parsed<float> parse_f32(Str text);
} // namespace detail
} // namespace tavo::num

#include <tavo/detail/float_parse.hpp>

namespace tavo::inline TAVO_ABI::num {
namespace detail {
template <class F>
Result<F, ParseFloatError> float_result(Parsed<F> r) {
  if (r.error != 0) [[unlikely]]
    return Err(ParseFloatError(static_cast<FloatErrorKind>(r.error - 1)));
  return r.value;
}
} // namespace detail

/// The nearest double to `text`, ties to even: a decimal number (digits with an optional point, at
/// least one digit, an optional exponent "e"/"E" with an optional sign), "inf", "infinity" or "nan"
/// in any case, after an optional sign. Fails with `Empty` for empty text, `Invalid` otherwise.
inline Result<double, ParseFloatError> parse_f64(Str text) {
  detail::Parsed<double> r = detail::parse_common<double>(text);
  if (r.error == detail::DECLINED) [[unlikely]]
    r = detail::parse_f64(text);
  return detail::float_result(r);
}
/// The nearest float to `text`, ties to even, in the syntax of parse_f64.
inline Result<float, ParseFloatError> parse_f32(Str text) {
  detail::Parsed<float> r = detail::parse_common<float>(text);
  if (r.error == detail::DECLINED) [[unlikely]]
    r = detail::parse_f32(text);
  return detail::float_result(r);
}

/// "true" or "false", exactly; anything else is a ParseBoolError.
TAVO_API Result<bool, ParseBoolError> parse_bool(Str text);
/// Exactly one character; empty text or more than one character is a ParseCharError.
TAVO_API Result<char32_t, ParseCharError> parse_char(Str text);

} // namespace tavo::num

namespace tavo::inline TAVO_ABI {

/// The parser of T: its own static `from_str` if it has one, else the library's for the built-in
/// integers, double, float, bool and char32_t: `tavo::parse<int>("42")`.
template <class T>
auto parse(Str text) {
  if constexpr (requires { T::from_str(text); })
    return T::from_str(text);
  else if constexpr (std::is_same_v<T, bool>)
    return num::parse_bool(text);
  else if constexpr (std::is_same_v<T, char32_t>)
    return num::parse_char(text);
  else if constexpr (std::is_same_v<T, double>)
    return num::parse_f64(text);
  else if constexpr (std::is_same_v<T, float>)
    return num::parse_f32(text);
  else {
    static_assert(fmt::Integer<T>, "tavo::parse: no parser for this type");
    return num::from_str<T>(text);
  }
}

} // namespace tavo
