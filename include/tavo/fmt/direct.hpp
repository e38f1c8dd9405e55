// layer: core
/// \file
/// Integers written straight into the sink by an expanded template. A placeholder without a width
/// has nothing to pad, so the sign, the radix prefix and the digits go to the sink with exactly the
/// calls the Formatter's integer padding makes in that case, with no Formatter and no call into
/// the library.
///
/// Machinery of the inline expansion (tavo/fmt/template.hpp), all in `detail`: no user API.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <concepts>
#include <type_traits>

#include <tavo/detail/try.hpp>
#include <tavo/fmt/digits.hpp>
#include <tavo/fmt/traits.hpp>

namespace tavo::inline TAVO_ABI::fmt::detail {

// A final sink that keeps the default write_char (encode, then write_str): a one-byte character
// may go to its write_str at once, which is the call the default would make.
template <class W>
concept DefaultWriteChar = std::is_final_v<W> && requires {
  { &W::write_char } -> std::same_as<Result (Write::*)(char32_t)>;
};

template <class W>
Result write_ascii_char(W& sink, char c) {
  if constexpr (DefaultWriteChar<W>)
    return sink.write_str(Str::from_utf8_unchecked(&c, 1));
  else
    return sink.write_char(static_cast<char32_t>(c));
}

// The form a placeholder gives an integer: Debug follows its hexadecimal flags.
template <Trait K, std::uint32_t Flags>
constexpr Trait int_form() {
  if constexpr (K != Trait::Debug)
    return K;
  else if constexpr ((Flags & flags::DEBUG_LOWER_HEX) != 0)
    return Trait::LowerHex;
  else if constexpr ((Flags & flags::DEBUG_UPPER_HEX) != 0)
    return Trait::UpperHex;
  else
    return Trait::Display;
}

// Whether a placeholder (trait K, its flags, whether it has a width) writes a T directly.
template <class T, Trait K, std::uint32_t Flags, bool HasWidth>
constexpr bool writes_directly() {
  // NOLINTNEXTLINE(bugprone-branch-clone): is_wide<T> is asked only of integers
  if constexpr (!Integer<T> || HasWidth || K == Trait::Count) {
    return false;
  } else if constexpr (is_wide<T>) {
    return false;
  } else {
    constexpr Trait form = int_form<K, Flags>();
    return form == Trait::Display || form == Trait::LowerHex || form == Trait::UpperHex;
  }
}

// Always inline: it is a few instructions once the sink's write_str is inlined beside it, and
// g++ otherwise leaves some instantiations as a call (the u32 one, for one).
template <Trait K, std::uint32_t Flags, class W, class T>
[[gnu::always_inline]] inline Result write_int_directly(W& sink, T v) {
  constexpr Trait form = int_form<K, Flags>();
  char buf[24]; // 20 decimal digits, or 16 hexadecimal ones
  char* const end = buf + sizeof buf;
  char* first;
  bool negative = false;
  if constexpr (form == Trait::Display) {
    if constexpr (is_signed_int<T>) negative = v < 0;
    if constexpr (sizeof(T) <= 4)
      first = num::dec_digits_u32(static_cast<std::uint32_t>(magnitude(v)), end);
    else
      first = num::dec_digits_u64(magnitude(v), end);
  } else {
    constexpr bool upper = form == Trait::UpperHex;
    if constexpr (sizeof(T) <= 4)
      first = num::hex_digits_u32(static_cast<std::uint32_t>(bits(v)), end, upper);
    else
      first = num::hex_digits_u64(bits(v), end, upper);
  }
  if (negative) {
    TAVO_TRY(write_ascii_char(sink, '-'));
  } else if constexpr ((Flags & flags::SIGN_PLUS) != 0) {
    TAVO_TRY(write_ascii_char(sink, '+'));
  }
  // The alternate form writes the prefix even when it is empty (decimal).
  if constexpr ((Flags & flags::ALTERNATE) != 0)
    TAVO_TRY(sink.write_str(form == Trait::Display ? Str() : Str("0x")));
  return sink.write_str(Str::from_utf8_unchecked(first, static_cast<usize>(end - first)));
}

} // namespace tavo::fmt::detail
