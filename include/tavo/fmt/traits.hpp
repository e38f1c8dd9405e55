// layer: core
/// \file
/// Which operation formats a value: the built-in types' operations and the lookup of a user type's
/// own (a member `fmt_debug(Formatter&)` or a free `fmt_debug(const T&, Formatter&)` found by ADL;
/// likewise fmt_display, fmt_lower_hex, fmt_upper_hex, fmt_octal, fmt_binary, fmt_lower_exp,
/// fmt_upper_exp, fmt_pointer).
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tavo/fmt/core.hpp>
#include <tavo/fmt/digits.hpp>

namespace tavo::inline TAVO_ABI::fmt {

/// The formatting operations a placeholder may ask for: `{}` Display, `{:?}` Debug, `{:x}`
/// LowerHex, `{:X}` UpperHex, `{:o}` Octal, `{:b}` Binary, `{:e}` LowerExp, `{:E}` UpperExp,
/// `{:p}` Pointer, and Count (a width or precision taken from an argument).
enum class Trait : std::uint8_t {
  Display,
  Debug,
  LowerHex,
  UpperHex,
  Octal,
  Binary,
  LowerExp,
  UpperExp,
  Pointer,
  Count, // a width or precision taken from an argument
};

// ---- integers ----------------------------------------------------------------------------------
/// The integer formatting behind the integers' operations (also called by compiled code).
namespace num {
/// The radixes of fmt_radix_u64: binary, octal, lower and upper hexadecimal.
enum class Radix : std::uint8_t { Binary, Octal, LowerHex, UpperHex };
/// Decimal: `n` with its sign (`-` when not `is_nonnegative`), padded by f's options.
TAVO_API Result fmt_u64(std::uint64_t n, bool is_nonnegative, Formatter& f);
/// Decimal of a 128-bit magnitude, as fmt_u64.
TAVO_API Result fmt_u128(u128 n, bool is_nonnegative, Formatter& f);
/// The bits in `radix` (two's complement for negative values: the bits at the type's width),
/// with its prefix under `#` (`0b`, `0o`, `0x`), padded by f's options.
TAVO_API Result fmt_radix_u64(std::uint64_t bits, Radix radix, Formatter& f);
/// The 128-bit bits in `radix`, as fmt_radix_u64.
TAVO_API Result fmt_radix_u128(u128 bits, Radix radix, Formatter& f);
/// Exponent form, `1.5e3` (`1.5E3` when `upper`); the precision rounds the mantissa, half to even.
TAVO_API Result exp_u64(std::uint64_t n, bool is_nonnegative, bool upper, Formatter& f);
/// Exponent form of a 128-bit magnitude, as exp_u64.
TAVO_API Result exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f);
/// Debug of an integer: decimal, or hexadecimal of its `bits` under `{:x?}` and `{:X?}` (n and bits
/// as fmt_u64 and fmt_radix_u64 take them).
TAVO_API Result debug_u64(std::uint64_t n, bool is_nonnegative, std::uint64_t bits, Formatter& f);
/// Debug of a 128-bit integer, as debug_u64.
TAVO_API Result debug_u128(u128 n, bool is_nonnegative, u128 bits, Formatter& f);
} // namespace num

/// The integer types: every integral type and the 128-bit ones, except bool and the character
/// types (which format as characters).
template <class T>
concept Integer = (std::integral<T> || std::same_as<T, i128> ||
                   std::same_as<T, u128>)&&!std::same_as<T, bool> &&
                  !std::same_as<T, char> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
                  !std::same_as<T, wchar_t>;

namespace detail {
template <Integer T>
constexpr bool is_wide = sizeof(T) > 8;
template <Integer T>
using Wide = std::conditional_t<is_wide<T>, u128, std::uint64_t>;
// In strict C++20 mode the standard traits don't know the 128-bit types (is_signed_v<i128> is
// false, make_unsigned_t<i128> is ill-formed), so these say it themselves.
template <Integer T>
constexpr bool is_signed_int = std::is_signed_v<T> || std::same_as<T, i128>;
template <class T>
struct unsigned_of {
  using type = std::make_unsigned_t<T>;
};
template <>
struct unsigned_of<i128> {
  using type = u128;
};
template <>
struct unsigned_of<u128> {
  using type = u128;
};
// Magnitude of the value widened with its sign; the most negative value keeps its true magnitude.
template <Integer T>
constexpr Wide<T> magnitude(T v) {
  if constexpr (is_signed_int<T>) {
    using S = std::conditional_t<is_wide<T>, i128, std::int64_t>;
    Wide<T> u = static_cast<Wide<T>>(static_cast<S>(v));
    return v < 0 ? Wide<T>(0) - u : u;
  } else {
    return static_cast<Wide<T>>(v);
  }
}
// The value's bits at its own width, zero-extended.
template <Integer T>
constexpr Wide<T> bits(T v) {
  return static_cast<Wide<T>>(static_cast<typename unsigned_of<T>::type>(v));
}
} // namespace detail

/// Display of an integer: decimal with its sign, padded (`{:5}`, `{:+}`, `{:05}`).
template <Integer T>
Result fmt_display(T v, Formatter& f) {
  if constexpr (detail::is_wide<T>)
    return num::fmt_u128(detail::magnitude(v), !(v < 0), f);
  else
    return num::fmt_u64(detail::magnitude(v), !(v < 0), f);
}
/// Debug of an integer: as Display, or hexadecimal under `{:x?}` and `{:X?}`.
template <Integer T>
Result fmt_debug(T v, Formatter& f) {
  if constexpr (detail::is_wide<T>)
    return num::debug_u128(detail::magnitude(v), !(v < 0), detail::bits(v), f);
  else
    return num::debug_u64(detail::magnitude(v), !(v < 0), detail::bits(v), f);
}
/// Defines one radix operation (fmt_binary, fmt_octal, fmt_lower_hex, fmt_upper_hex) for the
/// integers: the bits at the type's width in that radix, prefixed under `#`.
#define TAVO_FMT_RADIX(name, radix)                                                                \
  template <Integer T>                                                                             \
  Result name(T v, Formatter& f) {                                                                 \
    if constexpr (detail::is_wide<T>)                                                              \
      return num::fmt_radix_u128(detail::bits(v), num::Radix::radix, f);                           \
    else                                                                                           \
      return num::fmt_radix_u64(detail::bits(v), num::Radix::radix, f);                            \
  }
TAVO_FMT_RADIX(fmt_binary, Binary)
TAVO_FMT_RADIX(fmt_octal, Octal)
TAVO_FMT_RADIX(fmt_lower_hex, LowerHex)
TAVO_FMT_RADIX(fmt_upper_hex, UpperHex)
#undef TAVO_FMT_RADIX
/// LowerExp of an integer: `{:e}`, `1.5e3`.
template <Integer T>
Result fmt_lower_exp(T v, Formatter& f) {
  if constexpr (detail::is_wide<T>)
    return num::exp_u128(detail::magnitude(v), !(v < 0), false, f);
  else
    return num::exp_u64(detail::magnitude(v), !(v < 0), false, f);
}
/// UpperExp of an integer: `{:E}`, `1.5E3`.
template <Integer T>
Result fmt_upper_exp(T v, Formatter& f) {
  if constexpr (detail::is_wide<T>)
    return num::exp_u128(detail::magnitude(v), !(v < 0), true, f);
  else
    return num::exp_u64(detail::magnitude(v), !(v < 0), true, f);
}

// ---- text, characters, booleans ----------------------------------------------------------------
/// Debug of text: quoted with `"`, each character escaped by the Debug rule (str::escape_debug).
TAVO_API Result debug_str(Str s, Formatter& f);
/// Debug of a character: quoted with `'`, escaped by the Debug rule.
TAVO_API Result debug_char(char32_t c, Formatter& f);
/// Display of a character: itself, padded.
TAVO_API Result display_char(char32_t c, Formatter& f);

/// Anything that views as text: Str, std::string_view, std::string, C strings, char arrays.
template <class T>
concept TextLike = std::convertible_to<const T&, std::string_view> && !std::same_as<T, Str>;

/// Display of text: padded and cut by the width and precision (Formatter::pad).
inline Result fmt_display(Str s, Formatter& f) {
  return f.pad(s);
}
/// Debug of text: quoted and escaped.
inline Result fmt_debug(Str s, Formatter& f) {
  return debug_str(s, f);
}
/// Display of anything that views as text.
template <TextLike T>
Result fmt_display(const T& s, Formatter& f) {
  return f.pad(Str(std::string_view(s)));
}
/// Debug of anything that views as text.
template <TextLike T>
Result fmt_debug(const T& s, Formatter& f) {
  return debug_str(Str(std::string_view(s)), f);
}
/// Display of a char array, which holds a C string (a literal, or a buffer): the text ends at the
/// first NUL.
template <std::size_t N>
Result fmt_display(const char (&s)[N], Formatter& f) {
  return f.pad(Str(std::string_view(s, std::char_traits<char>::length(s))));
}
/// Debug of a char array's C string.
template <std::size_t N>
Result fmt_debug(const char (&s)[N], Formatter& f) {
  return debug_str(Str(std::string_view(s, std::char_traits<char>::length(s))), f);
}

/// Display of a bool: `true` or `false`, padded.
inline Result fmt_display(bool b, Formatter& f) {
  return f.pad(b ? "true" : "false");
}
/// Debug of a bool, as Display.
inline Result fmt_debug(bool b, Formatter& f) {
  return fmt_display(b, f);
}
/// Display of a character.
inline Result fmt_display(char32_t c, Formatter& f) {
  return display_char(c, f);
}
/// Debug of a character: `'a'`, escaped.
inline Result fmt_debug(char32_t c, Formatter& f) {
  return debug_char(c, f);
}
/// A C++ char as a character: it is a byte, and only ASCII bytes are characters on their own
/// (others become U+FFFD).
inline char32_t char_of(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x80 ? char32_t(u) : U'\uFFFD';
}
/// Display of a char, as char_of gives it.
inline Result fmt_display(char c, Formatter& f) {
  return display_char(char_of(c), f);
}
/// Debug of a char, as char_of gives it.
inline Result fmt_debug(char c, Formatter& f) {
  return debug_char(char_of(c), f);
}

// ---- addresses ---------------------------------------------------------------------------------
/// An address as `0x` and lowercase hex digits, padded (`{:p}` and pointers' Debug).
TAVO_API Result fmt_address(std::uintptr_t addr, Formatter& f);
/// `{:p}`: a pointer's address.
template <class T>
requires(!std::is_function_v<T>) Result fmt_pointer(const T* p, Formatter& f) {
  return fmt_address(reinterpret_cast<std::uintptr_t>(p), f);
}
/// Debug of a pointer (not a char pointer, which is text): its address.
template <class T>
requires(!std::is_function_v<T> && !std::same_as<std::remove_cv_t<T>, char>) Result
    fmt_debug(const T* p, Formatter& f) {
  return fmt_address(reinterpret_cast<std::uintptr_t>(p), f);
}
/// Debug of nullptr: `0x0`.
inline Result fmt_debug(std::nullptr_t, Formatter& f) {
  return fmt_address(0, f);
}

// ---- the engine's own records ------------------------------------------------------------------
/// Display of a template's records: the expansion.
TAVO_API Result fmt_display(const Arguments& a, Formatter& f);
/// Debug of a template's records: the expansion, as Display.
inline Result fmt_debug(const Arguments& a, Formatter& f) {
  return fmt_display(a, f);
}
/// Display of fmt::Error: "an error occurred when formatting an argument".
TAVO_API Result fmt_display(Error e, Formatter& f);
/// Debug of fmt::Error: `Error`.
TAVO_API Result fmt_debug(Error e, Formatter& f);
/// Debug of an Alignment: its name.
TAVO_API Result fmt_debug(Alignment a, Formatter& f);
/// The fixed text of fmt::Error, "an error occurred when formatting an argument".
TAVO_API Str description(Error e);

// ---- standard vocabulary types -------------------------------------------------------------
/// @{
/// Debug of std::optional (`Some(..)` or `None`) and of std::pair (`(a, b)`); declared here so the
/// lookup below finds them, defined with the builders (tavo/fmt/builders.hpp).
template <class T>
Result fmt_debug(const std::optional<T>& o, Formatter& f);
template <class A, class B>
Result fmt_debug(const std::pair<A, B>& p, Formatter& f);

/// @}
// ---- lookup ------------------------------------------------------------------------------------
namespace detail {
// NOLINTBEGIN(bugprone-macro-parentheses): op is a name, not an expression
/// Defines the lookup of one operation (machinery; undefined after its uses).
#define TAVO_FMT_TRAIT(concept_name, op)                                                           \
  template <class T>                                                                               \
  concept concept_name##Member = requires(const T& v, Formatter& f) {                              \
    { v.op(f) } -> std::same_as<Result>;                                                           \
  };                                                                                               \
  template <class T>                                                                               \
  concept concept_name##Free = requires(const T& v, Formatter& f) {                                \
    { op(v, f) } -> std::same_as<Result>;                                                          \
  };                                                                                               \
  template <class T>                                                                               \
  concept concept_name = concept_name##Member<T> || concept_name##Free<T>;                         \
  template <class T>                                                                               \
  Result call_##op(const T& v, Formatter& f) {                                                     \
    if constexpr (concept_name##Member<T>)                                                         \
      return v.op(f);                                                                              \
    else                                                                                           \
      return op(v, f);                                                                             \
  }
TAVO_FMT_TRAIT(HasDisplay, fmt_display)
TAVO_FMT_TRAIT(HasDebug, fmt_debug)
TAVO_FMT_TRAIT(HasLowerHex, fmt_lower_hex)
// NOLINTEND(bugprone-macro-parentheses)
TAVO_FMT_TRAIT(HasUpperHex, fmt_upper_hex)
TAVO_FMT_TRAIT(HasOctal, fmt_octal)
TAVO_FMT_TRAIT(HasBinary, fmt_binary)
TAVO_FMT_TRAIT(HasLowerExp, fmt_lower_exp)
TAVO_FMT_TRAIT(HasUpperExp, fmt_upper_exp)
#undef TAVO_FMT_TRAIT
template <class T>
concept HasPointer = std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>;
} // namespace detail

/// Whether values of T support the trait.
template <class T, Trait K>
constexpr bool supports() {
  using namespace detail;
  if constexpr (K == Trait::Display)
    return HasDisplay<T>;
  else if constexpr (K == Trait::Debug)
    return HasDebug<T>;
  else if constexpr (K == Trait::LowerHex)
    return HasLowerHex<T>;
  else if constexpr (K == Trait::UpperHex)
    return HasUpperHex<T>;
  else if constexpr (K == Trait::Octal)
    return HasOctal<T>;
  else if constexpr (K == Trait::Binary)
    return HasBinary<T>;
  else if constexpr (K == Trait::LowerExp)
    return HasLowerExp<T>;
  else if constexpr (K == Trait::UpperExp)
    return HasUpperExp<T>;
  else if constexpr (K == Trait::Pointer)
    return HasPointer<T>;
  else
    return std::same_as<T, usize>;
}

/// Formats a value of T through trait K; the type-erased operation of an ArgumentV1.
template <Trait K, class T>
Result invoke(const void* p, Formatter& f) {
  const T& v = *static_cast<const T*>(p);
  using namespace detail;
  if constexpr (K == Trait::Display)
    return call_fmt_display(v, f);
  else if constexpr (K == Trait::Debug)
    return call_fmt_debug(v, f);
  else if constexpr (K == Trait::LowerHex)
    return call_fmt_lower_hex(v, f);
  else if constexpr (K == Trait::UpperHex)
    return call_fmt_upper_hex(v, f);
  else if constexpr (K == Trait::Octal)
    return call_fmt_octal(v, f);
  else if constexpr (K == Trait::Binary)
    return call_fmt_binary(v, f);
  else if constexpr (K == Trait::LowerExp)
    return call_fmt_lower_exp(v, f);
  else if constexpr (K == Trait::UpperExp)
    return call_fmt_upper_exp(v, f);
  else
    return fmt_pointer(v, f);
}

/// @{
/// A value's Display or Debug as a type-erased argument, for builders and nested formatting.
template <class T>
ArgumentV1 display_arg(const T& v) {
  return {&v, &invoke<Trait::Display, T>};
}
template <class T>
ArgumentV1 debug_arg(const T& v) {
  return {&v, &invoke<Trait::Debug, T>};
}

/// @}
} // namespace tavo::fmt
