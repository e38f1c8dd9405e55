// layer: core
// The radix-generic integer parser. It lives in a header so that the common case, radix 10 into
// a type of up to 64 bits, is compiled into the caller (a call into the library costs as much as
// parsing a short number); the library's exported parsers are instances of the same template.
// It builds on the error and result types of <tavo/num.hpp>, which includes it.
#pragma once

#include <cstdint>

#include <tavo/num/ascii_digits.hpp>
#include <tavo/str.hpp>

namespace tavo::inline TAVO_ABI::num::detail {

template <class T>
struct Limits {
  static constexpr bool is_signed = fmt::detail::is_signed_int<T>;
  using U = typename fmt::detail::unsigned_of<T>::type;
  static constexpr U max = is_signed ? U(~U(0)) >> 1 : U(~U(0));
  // Digits of radix r that can never overflow: r^n - 1 <= max.
  static constexpr usize safe_digits(std::uint32_t r) {
    U v = 0;
    usize n = 0;
    while (v <= (max - (r - 1)) / r) {
      v = static_cast<U>(v * r + (r - 1));
      ++n;
    }
    return n;
  }
};

// The digit value of a byte, or something not below any radix.
template <std::uint32_t R>
inline std::uint32_t digit_value(unsigned char c, std::uint32_t radix) {
  std::uint32_t d = std::uint32_t(c) - '0';
  if ((R != 0 && R <= 10) || d < 10) return d;
  if (R == 0 && radix <= 10) return d;
  std::uint32_t l = std::uint32_t(c | 0x20) - 'a';
  return l < 26 ? l + 10 : 0xff;
}

template <class T>
constexpr Parsed<T> fail(IntErrorKind k) {
  return {T(0), static_cast<std::uint8_t>(static_cast<std::uint8_t>(k) + 1)};
}

// R is the radix when known at compile time, else 0 and `radix` is used.
template <class T, std::uint32_t R>
Parsed<T> parse_int(Str text, std::uint32_t radix) {
  using L = Limits<T>;
  using U = typename L::U;
  if constexpr (R != 0) radix = R;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  usize n = text.len();
  if (n == 0) return fail<T>(IntErrorKind::Empty);
  // The sign without a branch: signs of random numbers are not predictable.
  bool neg = L::is_signed && p[0] == '-';
  usize skip = neg || p[0] == '+';
  p += skip;
  n -= skip;
  if (n == 0) return fail<T>(IntErrorKind::InvalidDigit);

  // The first digits cannot overflow: no checks but the digits' own.
  usize safe;
  if constexpr (R != 0) {
    constexpr usize safe_r = L::safe_digits(R);
    safe = safe_r;
  } else { // radix <= 16: a digit is at most 4 bits
    safe = radix <= 16 ? sizeof(T) * 2 - L::is_signed : 0;
  }
  usize unchecked = n < safe ? n : safe;
  U r = 0;
  usize i = 0;
  if constexpr (R == 10 && sizeof(U) >= 4) {
    for (; unchecked - i >= 8; i += 8) {
      std::uint64_t v = detail::load8(p + i);
      if (!detail::eight_digits(v)) break;
      r = static_cast<U>(r * 100000000 + detail::eight_digits_value(v));
    }
  }
  for (; i < unchecked; ++i) {
    std::uint32_t d = digit_value<R>(p[i], radix);
    if (d >= radix) return fail<T>(IntErrorKind::InvalidDigit);
    r = static_cast<U>(r * radix + d);
  }
  if (i < n) {
    // Accumulate the magnitude; result * radix + digit must stay within the limit of the sign's
    // direction, so the most negative value parses. Both steps overflow with the same kind,
    // so one threshold test per digit covers them.
    const U limit = neg ? U(L::max + 1) : L::max;
    const U qlim = limit / radix;
    const std::uint32_t rlim = static_cast<std::uint32_t>(limit % radix);
    const IntErrorKind over = neg ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow;
    for (; i < n; ++i) {
      std::uint32_t d = digit_value<R>(p[i], radix);
      if (d >= radix) return fail<T>(IntErrorKind::InvalidDigit);
      if (r > qlim || (r == qlim && d > rlim)) return fail<T>(over);
      r = static_cast<U>(r * radix + d);
    }
  }
  U magnitude = r;
  r = neg ? static_cast<U>(U(0) - magnitude) : magnitude;
  return {static_cast<T>(r), 0};
}

} // namespace tavo::num::detail
