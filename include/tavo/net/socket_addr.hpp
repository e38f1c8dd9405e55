// layer: std
/// \file
/// \brief Socket addresses: `SocketAddrV4`, `SocketAddrV6` and `SocketAddr`, one of the two.
///
/// Each is laid out as the system's address record (`sockaddr_in`, `sockaddr_in6`), so the socket
/// calls take it as it is (`as_raw`, `raw_len`); the port and the address are kept in network
/// order and read back in host order. Text forms: "1.2.3.4:80", "[::1]:80", "[fe80::1%2]:80".
///
/// Example (examples/doc/net_addr.cpp):
/// \include net_addr.cpp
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

/// An IPv4 address and a port, as a `sockaddr_in`; a trivially copyable value.
class SocketAddrV4 {
 public:
  /// 0.0.0.0:0.
  SocketAddrV4() noexcept : SocketAddrV4(Ipv4Addr(), 0) {}
  /// `ip:port`.
  SocketAddrV4(Ipv4Addr ip, std::uint16_t port) noexcept
      : family_(detail::FAMILY_HEADER_V4), port_(detail::to_be16(port)), ip_(ip), zero_{} {}

  /// The address.
  Ipv4Addr ip() const noexcept { return ip_; }
  /// Replaces the address.
  void set_ip(Ipv4Addr ip) noexcept { ip_ = ip; }
  /// The port.
  std::uint16_t port() const noexcept { return detail::to_be16(port_); }
  /// Replaces the port.
  void set_port(std::uint16_t port) noexcept { port_ = detail::to_be16(port); }

  /// The record as the socket calls take it.
  const void* as_raw() const noexcept { return this; }
  /// Its length: 16.
  static constexpr std::uint32_t raw_len() noexcept { return 16; }
  /// A copy of a `sockaddr_in`, taken as it is.
  TAVO_API static SocketAddrV4 from_raw(const void* sockaddr_in) noexcept;

  /// "a.b.c.d:port" (the address as `Ipv4Addr::from_str` reads it, a decimal 16-bit port).
  TAVO_API static Result<SocketAddrV4, AddrParseError> from_str(Str text);

  /// The same address and port.
  friend bool operator==(const SocketAddrV4& a, const SocketAddrV4& b) noexcept {
    return a.ip_ == b.ip_ && a.port_ == b.port_;
  }
  /// Address, then port.
  friend std::strong_ordering operator<=>(const SocketAddrV4& a, const SocketAddrV4& b) noexcept {
    if (auto c = a.ip_ <=> b.ip_; c != 0) return c;
    return a.port() <=> b.port();
  }

  /// "{ip}:{port}", padded when a width or precision is set.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The same text as Display.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  friend struct detail::SocketAddrLayout;
  std::uint16_t family_;
  std::uint16_t port_; // network order
  Ipv4Addr ip_;
  std::uint8_t zero_[8];
};

/// An IPv6 address, a port, a flow label and a scope id, as a `sockaddr_in6`; a trivially copyable
/// value.
class SocketAddrV6 {
 public:
  /// The unspecified address, port 0: `[::]:0`.
  SocketAddrV6() noexcept : SocketAddrV6(Ipv6Addr(), 0, 0, 0) {}
  /// `[ip]:port` with the flow label and scope id, stored as given.
  SocketAddrV6(Ipv6Addr ip, std::uint16_t port, std::uint32_t flowinfo,
               std::uint32_t scope_id) noexcept
      : family_(detail::FAMILY_HEADER_V6), port_(detail::to_be16(port)), flowinfo_(flowinfo),
        ip_(ip), scope_id_(scope_id) {}

  /// The address.
  Ipv6Addr ip() const noexcept { return ip_; }
  /// Replaces the address.
  void set_ip(Ipv6Addr ip) noexcept { ip_ = ip; }
  /// The port.
  std::uint16_t port() const noexcept { return detail::to_be16(port_); }
  /// Replaces the port.
  void set_port(std::uint16_t port) noexcept { port_ = detail::to_be16(port); }
  /// The flow label.
  std::uint32_t flowinfo() const noexcept { return flowinfo_; }
  /// Replaces the flow label.
  void set_flowinfo(std::uint32_t v) noexcept { flowinfo_ = v; }
  /// The scope id (an interface index).
  std::uint32_t scope_id() const noexcept { return scope_id_; }
  /// Replaces the scope id.
  void set_scope_id(std::uint32_t v) noexcept { scope_id_ = v; }

  /// The record as the socket calls take it.
  const void* as_raw() const noexcept { return this; }
  /// Its length: 28.
  static constexpr std::uint32_t raw_len() noexcept { return 28; }
  /// A copy of a `sockaddr_in6`, taken as it is.
  TAVO_API static SocketAddrV6 from_raw(const void* sockaddr_in6) noexcept;

  /// "[address]:port" or "[address%scope]:port" (a decimal scope id).
  TAVO_API static Result<SocketAddrV6, AddrParseError> from_str(Str text);

  /// Equal only when port, address, flow label and scope id all are.
  friend bool operator==(const SocketAddrV6& a, const SocketAddrV6& b) noexcept {
    return a.port_ == b.port_ && a.ip_ == b.ip_ && a.flowinfo_ == b.flowinfo_ &&
           a.scope_id_ == b.scope_id_;
  }
  /// Ordered by address, then port only: two addresses that differ only in their flow label or
  /// scope id are unequal, yet neither sorts before the other (hence a weak ordering).
  friend std::weak_ordering operator<=>(const SocketAddrV6& a, const SocketAddrV6& b) noexcept {
    if (auto c = a.ip_ <=> b.ip_; c != 0) return c;
    return a.port() <=> b.port();
  }

  /// "[{ip}]:{port}", or "[{ip}%{scope_id}]:{port}" when the scope id is not 0.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The same text as Display.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  friend struct detail::SocketAddrLayout;
  std::uint16_t family_;
  std::uint16_t port_; // network order
  std::uint32_t flowinfo_;
  Ipv6Addr ip_;
  std::uint32_t scope_id_;
};

/// A V4 or a V6 socket address; a trivially copyable value.
class SocketAddr {
 public:
  /// The two kinds.
  enum class Kind : std::uint8_t { V4, V6 };

  /// 0.0.0.0:0.
  SocketAddr() noexcept : kind_(Kind::V4), v4_() {}
  /// The V4 address `a`.
  SocketAddr(SocketAddrV4 a) noexcept : kind_(Kind::V4), v4_(a) {}
  /// The V6 address `a`.
  SocketAddr(SocketAddrV6 a) noexcept : kind_(Kind::V6), v6_(a) {}
  /// `ip` and `port`; a V6 address gets flow label 0 and scope id 0.
  SocketAddr(IpAddr ip, std::uint16_t port) noexcept : SocketAddr(from_ip(ip, port)) {}

  /// The kind held.
  Kind kind() const noexcept { return kind_; }
  /// Whether it holds a V4 address.
  bool is_ipv4() const noexcept { return kind_ == Kind::V4; }
  /// Whether it holds a V6 address.
  bool is_ipv6() const noexcept { return kind_ == Kind::V6; }
  /// The V4 address held, or null for the other kind; valid while this address lives unchanged.
  const SocketAddrV4* as_v4() const noexcept { return is_ipv4() ? &v4_ : nullptr; }
  /// \copydoc as_v4() const
  SocketAddrV4* as_v4() noexcept { return is_ipv4() ? &v4_ : nullptr; }
  /// The V6 address held, or null for the other kind.
  const SocketAddrV6* as_v6() const noexcept { return is_ipv6() ? &v6_ : nullptr; }
  /// \copydoc as_v6() const
  SocketAddrV6* as_v6() noexcept { return is_ipv6() ? &v6_ : nullptr; }

  /// The address.
  IpAddr ip() const noexcept { return is_ipv4() ? IpAddr(v4_.ip()) : IpAddr(v6_.ip()); }
  /// Replaces the address. Same kind: only the address changes; otherwise the address is rebuilt
  /// with the same port (and flow label and scope id 0).
  void set_ip(IpAddr ip) noexcept {
    if (is_ipv4() && ip.is_ipv4())
      v4_.set_ip(*ip.as_v4());
    else if (is_ipv6() && ip.is_ipv6())
      v6_.set_ip(*ip.as_v6());
    else
      *this = SocketAddr(ip, port());
  }
  /// The port.
  std::uint16_t port() const noexcept { return is_ipv4() ? v4_.port() : v6_.port(); }
  /// Replaces the port.
  void set_port(std::uint16_t port) noexcept {
    if (is_ipv4())
      v4_.set_port(port);
    else
      v6_.set_port(port);
  }

  /// The record as the socket calls take it.
  const void* as_raw() const noexcept { return is_ipv4() ? v4_.as_raw() : v6_.as_raw(); }
  /// Its length (16 or 28).
  std::uint32_t raw_len() const noexcept {
    return is_ipv4() ? SocketAddrV4::raw_len() : SocketAddrV6::raw_len();
  }

  /// A V4 socket address if the grammar matches at all, else a V6 one ("[::1]:80").
  TAVO_API static Result<SocketAddr, AddrParseError> from_str(Str text);

  /// The same kind and address.
  friend bool operator==(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
  }
  /// V4 before V6; within a kind, the kind's own order.
  friend std::weak_ordering operator<=>(const SocketAddr& a, const SocketAddr& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    if (a.is_ipv4()) return a.v4_ <=> b.v4_;
    return a.v6_ <=> b.v6_;
  }

  /// The held address's text.
  fmt::Result fmt_display(fmt::Formatter& f) const {
    return is_ipv4() ? v4_.fmt_display(f) : v6_.fmt_display(f);
  }
  /// The same text as Display.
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

/// Hashing for map keys: the fields equality compares (for V6 the flow label and scope id too).
template <class H>
void hash_value(const SocketAddrV4& a, H& h) noexcept {
  hash_value(a.ip(), h);
  const std::uint16_t port = a.port();
  h.write(&port, sizeof port);
}
/// Hashing for map keys: the fields equality compares (for V6 the flow label and scope id too).
template <class H>
void hash_value(const SocketAddrV6& a, H& h) noexcept {
  hash_value(a.ip(), h);
  const std::uint32_t rest[3] = {a.port(), a.flowinfo(), a.scope_id()};
  h.write(rest, sizeof rest);
}
/// Hashing for map keys: the fields equality compares (for V6 the flow label and scope id too).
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
