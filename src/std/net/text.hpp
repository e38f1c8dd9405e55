// Rendering of addresses into fixed stack buffers: decimal octets and ports, hexadecimal groups,
// the IPv4 and IPv6 forms. Each writer returns the position after what it wrote; the buffers are
// sized for the longest form, so nothing here can run out of room.
#pragma once

#include <cstdint>

#include <tavo/fmt.hpp>
#include <tavo/net/ip.hpp>

namespace tavo::inline TAVO_ABI::net::detail {

// The longest forms: "255.255.255.255", eight groups of four digits, "255.255.255.255:65535",
// "[" ipv6 "%" 4294967295 "]:65535".
inline constexpr usize IPV4_TEXT_MAX = 15;
inline constexpr usize IPV6_TEXT_MAX = 39;
inline constexpr usize SOCKET_V4_TEXT_MAX = 21;
inline constexpr usize SOCKET_V6_TEXT_MAX = 58;

inline char* put_dec(char* p, std::uint32_t v) noexcept {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

inline char* put_octet(char* p, std::uint8_t v) noexcept {
  if (v >= 100) {
    *p++ = static_cast<char>('0' + v / 100);
    v %= 100;
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  } else if (v >= 10) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
  } else {
    *p++ = static_cast<char>('0' + v);
  }
  return p;
}

inline char* put_ipv4(char* p, const std::uint8_t* o) noexcept {
  p = put_octet(p, o[0]);
  *p++ = '.';
  p = put_octet(p, o[1]);
  *p++ = '.';
  p = put_octet(p, o[2]);
  *p++ = '.';
  return put_octet(p, o[3]);
}

// Lower-case hexadecimal without leading zeros.
inline char* put_hex16(char* p, std::uint16_t v) noexcept {
  static constexpr char digits[] = "0123456789abcdef";
  int shift = 12;
  while (shift > 0 && (v >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) *p++ = digits[(v >> shift) & 0xf];
  return p;
}

char* put_ipv6(char* p, const Ipv6Addr& a) noexcept;

// Writes the rendered text straight to the formatter, or padded when a width or precision is set.
inline fmt::Result emit(fmt::Formatter& f, const char* begin, const char* end) {
  const Str s = Str::from_utf8_unchecked(begin, static_cast<usize>(end - begin));
  if (!f.width() && !f.precision()) return f.write_str(s);
  return f.pad(s);
}

} // namespace tavo::net::detail
