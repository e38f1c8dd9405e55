// The address parser: a recursive-descent reader over the text's bytes in which every rule either
// consumes what it recognised or leaves the position where it was, so alternatives can be tried
// in turn. A parse succeeds only when its rule matched and nothing is left over.
//
// IPv4 octets (also inside IPv6) have no leading zeros: "0" is an octet, "00" and "010" are not.
// The C library reads "010" as octal 8, so accepting it as decimal 10 here would let one text
// name two different addresses depending on which parser reads it.
#include <array>
#include <cstdint>

#include <tavo/net/ip.hpp>
#include <tavo/net/socket_addr.hpp>

namespace tavo::inline TAVO_ABI::net {

namespace {

struct Parser {
  const unsigned char* p;
  const unsigned char* end;

  explicit Parser(Str text) noexcept
      : p(reinterpret_cast<const unsigned char*>(text.data())), end(p + text.len()) {}
  bool at_end() const noexcept { return p == end; }
  bool eat(unsigned char c) noexcept {
    if (p != end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
};

// A decimal number of any number of digits that fits Max (an overflow fails the whole number).
template <std::uint64_t Max>
bool read_decimal(Parser& s, std::uint64_t& out) noexcept {
  const unsigned char* start = s.p;
  std::uint64_t v = 0;
  while (s.p != s.end) {
    const unsigned d = static_cast<unsigned>(*s.p) - '0';
    if (d > 9) break;
    v = v * 10 + d;
    if (v > Max) {
      s.p = start;
      return false;
    }
    ++s.p;
  }
  if (s.p == start) return false;
  out = v;
  return true;
}

bool read_octet(Parser& s, std::uint8_t& out) noexcept {
  const unsigned char* start = s.p;
  std::uint64_t v;
  if (!read_decimal<255>(s, v)) return false;
  if (*start == '0' && s.p - start > 1) {
    s.p = start;
    return false;
  }
  out = static_cast<std::uint8_t>(v);
  return true;
}

bool read_ipv4(Parser& s, std::uint8_t (&o)[4]) noexcept {
  const unsigned char* start = s.p;
  for (int i = 0; i < 4; ++i) {
    if ((i > 0 && !s.eat('.')) || !read_octet(s, o[i])) {
      s.p = start;
      return false;
    }
  }
  return true;
}

// The value of each hexadecimal digit byte; 0xff for every other byte.
constexpr std::array<std::uint8_t, 256> HEX = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 0xff;
  for (int c = 0; c < 10; ++c) t[usize('0') + static_cast<usize>(c)] = static_cast<std::uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    t[usize('a') + static_cast<usize>(c)] = static_cast<std::uint8_t>(10 + c);
    t[usize('A') + static_cast<usize>(c)] = static_cast<std::uint8_t>(10 + c);
  }
  return t;
}();

// One to four hexadecimal digits; a fifth digit fails the group.
bool read_group(Parser& s, std::uint16_t& out) noexcept {
  const unsigned char* start = s.p;
  unsigned v = 0;
  while (s.p != s.end) {
    const unsigned d = HEX[*s.p];
    if (d == 0xff) break;
    v = v << 4 | d;
    ++s.p;
    if (s.p - start > 4) {
      s.p = start;
      return false;
    }
  }
  if (s.p == start) return false;
  out = static_cast<std::uint16_t>(v);
  return true;
}

struct Groups {
  int count;
  bool ipv4;
};

// Up to `limit` groups separated by ":"; an IPv4 address may fill the last two slots (and then
// ends the list). The IPv4 form is preferred wherever it matches; it can only match where a group
// of decimal digits is followed by ".", so the group is read first and the IPv4 form tried only
// then (a run of five or more digits is neither).
Groups read_groups(Parser& s, std::uint16_t* groups, int limit) noexcept {
  for (int i = 0; i < limit; ++i) {
    const unsigned char* before = s.p;
    if (i > 0 && !s.eat(':')) return {i, false};
    const unsigned char* start = s.p;
    if (!read_group(s, groups[i])) {
      s.p = before;
      return {i, false};
    }
    if (i < limit - 1 && s.p != s.end && *s.p == '.') {
      std::uint8_t o[4];
      s.p = start;
      if (read_ipv4(s, o)) {
        groups[i] = static_cast<std::uint16_t>(o[0] << 8 | o[1]);
        groups[i + 1] = static_cast<std::uint16_t>(o[2] << 8 | o[3]);
        return {i + 2, true};
      }
      std::uint16_t again;
      (void)read_group(s, again);
    }
  }
  return {limit, false};
}

bool read_ipv6(Parser& s, Ipv6Addr& out) noexcept {
  const unsigned char* start = s.p;
  std::uint16_t head[8];
  const Groups h = read_groups(s, head, 8);
  if (h.count == 8) {
    out = Ipv6Addr(head[0], head[1], head[2], head[3], head[4], head[5], head[6], head[7]);
    return true;
  }
  // An IPv4 part may only end the address, so it cannot stand before "::".
  if (h.ipv4 || !s.eat(':') || !s.eat(':')) {
    s.p = start;
    return false;
  }
  std::uint16_t tail[7];
  const Groups t = read_groups(s, tail, 7 - h.count);
  std::array<std::uint16_t, 8> all{};
  for (int i = 0; i < h.count; ++i) all[static_cast<usize>(i)] = head[i];
  for (int i = 0; i < t.count; ++i)
    all[8 - static_cast<usize>(t.count) + static_cast<usize>(i)] = tail[i];
  out = Ipv6Addr(all);
  return true;
}

bool read_port(Parser& s, std::uint16_t& port) noexcept {
  const unsigned char* start = s.p;
  std::uint64_t v;
  if (!s.eat(':') || !read_decimal<0xffff>(s, v)) {
    s.p = start;
    return false;
  }
  port = static_cast<std::uint16_t>(v);
  return true;
}

bool read_socket_v4(Parser& s, SocketAddrV4& out) noexcept {
  const unsigned char* start = s.p;
  std::uint8_t o[4];
  std::uint16_t port;
  if (!read_ipv4(s, o) || !read_port(s, port)) {
    s.p = start;
    return false;
  }
  out = SocketAddrV4(Ipv4Addr(o[0], o[1], o[2], o[3]), port);
  return true;
}

bool read_socket_v6(Parser& s, SocketAddrV6& out) noexcept {
  const unsigned char* start = s.p;
  Ipv6Addr ip;
  std::uint16_t port;
  if (!s.eat('[') || !read_ipv6(s, ip)) {
    s.p = start;
    return false;
  }
  std::uint64_t scope = 0;
  const unsigned char* before_scope = s.p;
  if (s.eat('%') && !read_decimal<0xffffffffu>(s, scope)) {
    s.p = before_scope;
    scope = 0;
  }
  if (!s.eat(']') || !read_port(s, port)) {
    s.p = start;
    return false;
  }
  out = SocketAddrV6(ip, port, 0, static_cast<std::uint32_t>(scope));
  return true;
}

} // namespace

Result<Ipv4Addr, AddrParseError> Ipv4Addr::from_str(Str text) {
  Parser s(text);
  std::uint8_t o[4];
  if (read_ipv4(s, o) && s.at_end()) return Ipv4Addr(o[0], o[1], o[2], o[3]);
  return Err(AddrParseError{});
}

Result<Ipv6Addr, AddrParseError> Ipv6Addr::from_str(Str text) {
  Parser s(text);
  Ipv6Addr a;
  if (read_ipv6(s, a) && s.at_end()) return a;
  return Err(AddrParseError{});
}

Result<IpAddr, AddrParseError> IpAddr::from_str(Str text) {
  Parser s(text);
  std::uint8_t o[4];
  if (read_ipv4(s, o)) {
    if (s.at_end()) return IpAddr(Ipv4Addr(o[0], o[1], o[2], o[3]));
    return Err(AddrParseError{});
  }
  Ipv6Addr a;
  if (read_ipv6(s, a) && s.at_end()) return IpAddr(a);
  return Err(AddrParseError{});
}

Result<SocketAddrV4, AddrParseError> SocketAddrV4::from_str(Str text) {
  Parser s(text);
  SocketAddrV4 a;
  if (read_socket_v4(s, a) && s.at_end()) return a;
  return Err(AddrParseError{});
}

Result<SocketAddrV6, AddrParseError> SocketAddrV6::from_str(Str text) {
  Parser s(text);
  SocketAddrV6 a;
  if (read_socket_v6(s, a) && s.at_end()) return a;
  return Err(AddrParseError{});
}

Result<SocketAddr, AddrParseError> SocketAddr::from_str(Str text) {
  Parser s(text);
  SocketAddrV4 a;
  if (read_socket_v4(s, a)) {
    if (s.at_end()) return SocketAddr(a);
    return Err(AddrParseError{});
  }
  SocketAddrV6 b;
  if (read_socket_v6(s, b) && s.at_end()) return SocketAddr(b);
  return Err(AddrParseError{});
}

} // namespace tavo::net
