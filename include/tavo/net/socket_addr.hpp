// layer: std
// Socket addresses: SocketAddrV4 and SocketAddrV6, laid out byte for byte as the system's
// sockaddr_in (16 bytes) and sockaddr_in6 (28 bytes), so that a pointer to one is what the socket
// calls take; and SocketAddr, one of the two. Text forms "1.2.3.4:80", "[::1]:80" and
// "[fe80::1%3]:80" (the flow label is never shown), and the parsers.
#pragma once

#include <compare>
#include <cstdint>

#include <tavo/net/ip.hpp>

namespace tavo::inline TAVO_ABI::net {

namespace detail {
// The first two bytes of a sockaddr_in / sockaddr_in6 of this system: the family field (and, on
// systems that have one, the zero length byte), as one little-endian word.
TAVO_API extern const std::uint16_t FAMILY_HEADER_V4;
TAVO_API extern const std::uint16_t FAMILY_HEADER_V6;
struct SocketAddrLayout;

constexpr std::uint16_t to_be16(std::uint16_t v) noexcept {
  return std::uint16_t(v << 8 | v >> 8);
}
constexpr std::uint32_t to_be32(std::uint32_t v) noexcept {
  return __builtin_bswap32(v);
}
} // namespace detail

class SocketAddrV4 {
 public:
  SocketAddrV4() noexcept : SocketAddrV4(Ipv4Addr(), 0) {}
  SocketAddrV4(Ipv4Addr ip, std::uint16_t port) noexcept
      : family_(detail::FAMILY_HEADER_V4), port_(detail::to_be16(port)), ip_(ip), zero_{} {}

  Ipv4Addr ip() const noexcept { return ip_; }
  void set_ip(Ipv4Addr ip) noexcept { ip_ = ip; }
  std::uint16_t port() const noexcept { return detail::to_be16(port_); }
  void set_port(std::uint16_t port) noexcept { port_ = detail::to_be16(port); }

  // The record as the socket calls take it, and its length (16).
  const void* as_raw() const noexcept { return this; }
  static constexpr std::uint32_t raw_len() noexcept { return 16; }
  // A copy of a sockaddr_in, taken as it is.
  TAVO_API static SocketAddrV4 from_raw(const void* sockaddr_in) noexcept;

  TAVO_API static Result<SocketAddrV4, AddrParseError> from_str(Str text);

  // Address, then port.
  friend bool operator==(const SocketAddrV4& a, const SocketAddrV4& b) noexcept {
    return a.ip_ == b.ip_ && a.port_ == b.port_;
  }
  friend std::strong_ordering operator<=>(const SocketAddrV4& a, const SocketAddrV4& b) noexcept {
    if (auto c = a.ip_ <=> b.ip_; c != 0) return c;
    return a.port() <=> b.port();
  }

  // "{ip}:{port}", padded when a width or precision is set; Debug the same.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  friend struct detail::SocketAddrLayout;
  std::uint16_t family_;
  std::uint16_t port_; // network order
  Ipv4Addr ip_;
  std::uint8_t zero_[8];
};

class SocketAddrV6 {
 public:
  SocketAddrV6() noexcept : SocketAddrV6(Ipv6Addr(), 0, 0, 0) {}
  // The flow label and scope id are stored as given.
  SocketAddrV6(Ipv6Addr ip, std::uint16_t port, std::uint32_t flowinfo,
               std::uint32_t scope_id) noexcept
      : family_(detail::FAMILY_HEADER_V6), port_(detail::to_be16(port)), flowinfo_(flowinfo),
        ip_(ip), scope_id_(scope_id) {}

  Ipv6Addr ip() const noexcept { return ip_; }
  void set_ip(Ipv6Addr ip) noexcept { ip_ = ip; }
  std::uint16_t port() const noexcept { return detail::to_be16(port_); }
  void set_port(std::uint16_t port) noexcept { port_ = detail::to_be16(port); }
  std::uint32_t flowinfo() const noexcept { return flowinfo_; }
  void set_flowinfo(std::uint32_t v) noexcept { flowinfo_ = v; }
  std::uint32_t scope_id() const noexcept { return scope_id_; }
  void set_scope_id(std::uint32_t v) noexcept { scope_id_ = v; }

  const void* as_raw() const noexcept { return this; }
  static constexpr std::uint32_t raw_len() noexcept { return 28; }
  // A copy of a sockaddr_in6, taken as it is.
  TAVO_API static SocketAddrV6 from_raw(const void* sockaddr_in6) noexcept;

  TAVO_API static Result<SocketAddrV6, AddrParseError> from_str(Str text);

  // Equal only when port, address, flow label and scope id all are.
  friend bool operator==(const SocketAddrV6& a, const SocketAddrV6& b) noexcept {
    return a.port_ == b.port_ && a.ip_ == b.ip_ && a.flowinfo_ == b.flowinfo_ &&
           a.scope_id_ == b.scope_id_;
  }
  // Ordered by address, then port only: two addresses that differ only in their flow label or
  // scope id are unequal, yet neither sorts before the other (hence a weak ordering).
  friend std::weak_ordering operator<=>(const SocketAddrV6& a, const SocketAddrV6& b) noexcept {
    if (auto c = a.ip_ <=> b.ip_; c != 0) return c;
    return a.port() <=> b.port();
  }

  // "[{ip}]:{port}", or "[{ip}%{scope_id}]:{port}" when the scope id is not 0.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  friend struct detail::SocketAddrLayout;
  std::uint16_t family_;
  std::uint16_t port_; // network order
  std::uint32_t flowinfo_;
  Ipv6Addr ip_;
  std::uint32_t scope_id_;
};

class SocketAddr {
 public:
  enum class Kind : std::uint8_t { V4, V6 };

  SocketAddr() noexcept : kind_(Kind::V4), v4_() {}
  SocketAddr(SocketAddrV4 a) noexcept : kind_(Kind::V4), v4_(a) {}
  SocketAddr(SocketAddrV6 a) noexcept : kind_(Kind::V6), v6_(a) {}
  // A V6 address gets flow label 0 and scope id 0.
  SocketAddr(IpAddr ip, std::uint16_t port) noexcept : SocketAddr(from_ip(ip, port)) {}

  Kind kind() const noexcept { return kind_; }
  bool is_ipv4() const noexcept { return kind_ == Kind::V4; }
  bool is_ipv6() const noexcept { return kind_ == Kind::V6; }
  // The address held, or null for the other kind.
  const SocketAddrV4* as_v4() const noexcept { return is_ipv4() ? &v4_ : nullptr; }
  SocketAddrV4* as_v4() noexcept { return is_ipv4() ? &v4_ : nullptr; }
  const SocketAddrV6* as_v6() const noexcept { return is_ipv6() ? &v6_ : nullptr; }
  SocketAddrV6* as_v6() noexcept { return is_ipv6() ? &v6_ : nullptr; }

  IpAddr ip() const noexcept { return is_ipv4() ? IpAddr(v4_.ip()) : IpAddr(v6_.ip()); }
  // Same kind: only the address changes; otherwise the address is rebuilt with the same port
  // (and flow label and scope id 0).
  void set_ip(IpAddr ip) noexcept {
    if (is_ipv4() && ip.is_ipv4())
      v4_.set_ip(*ip.as_v4());
    else if (is_ipv6() && ip.is_ipv6())
      v6_.set_ip(*ip.as_v6());
    else
      *this = SocketAddr(ip, port());
  }
  std::uint16_t port() const noexcept { return is_ipv4() ? v4_.port() : v6_.port(); }
  void set_port(std::uint16_t port) noexcept {
    if (is_ipv4())
      v4_.set_port(port);
    else
      v6_.set_port(port);
  }

  // The record and its length (16 or 28), as the socket calls take them.
  const void* as_raw() const noexcept { return is_ipv4() ? v4_.as_raw() : v6_.as_raw(); }
  std::uint32_t raw_len() const noexcept {
    return is_ipv4() ? SocketAddrV4::raw_len() : SocketAddrV6::raw_len();
  }

  // A V4 socket address if the grammar matches at all, else a V6 one ("[::1]:80").
  TAVO_API static Result<SocketAddr, AddrParseError> from_str(Str text);

  friend bool operator==(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
  }
  // V4 before V6; within a kind, the kind's own order.
  friend std::weak_ordering operator<=>(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.is_ipv4()) return a.v4_ <=> b.v4_;
    return a.v6_ <=> b.v6_;
  }

  fmt::Result fmt_display(fmt::Formatter& f) const {
    return is_ipv4() ? v4_.fmt_display(f) : v6_.fmt_display(f);
  }
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  static SocketAddr from_ip(IpAddr ip, std::uint16_t port) noexcept {
    if (ip.is_ipv4()) return SocketAddr(SocketAddrV4(*ip.as_v4(), port));
    return SocketAddr(SocketAddrV6(*ip.as_v6(), port, 0, 0));
  }

  Kind kind_;
  union {
    SocketAddrV4 v4_;
    SocketAddrV6 v6_;
  };
};

// Hashing for map keys: the fields equality compares (for V6 the flow label and scope id too).
template <class H>
void hash_value(const SocketAddrV4& a, H& h) noexcept {
  hash_value(a.ip(), h);
  const std::uint16_t port = a.port();
  h.write(&port, sizeof port);
}
template <class H>
void hash_value(const SocketAddrV6& a, H& h) noexcept {
  hash_value(a.ip(), h);
  const std::uint32_t rest[3] = {a.port(), a.flowinfo(), a.scope_id()};
  h.write(rest, sizeof rest);
}
template <class H>
void hash_value(const SocketAddr& a, H& h) noexcept {
  const std::uint8_t kind = static_cast<std::uint8_t>(a.kind());
  h.write(&kind, 1);
  if (a.is_ipv4())
    hash_value(*a.as_v4(), h);
  else
    hash_value(*a.as_v6(), h);
}

} // namespace tavo::net
