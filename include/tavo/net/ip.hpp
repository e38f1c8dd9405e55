// layer: std
/// \file
/// \brief IP addresses: `Ipv4Addr`, `Ipv6Addr` and `IpAddr`, one of the two.
///
/// Stored as the system's `in_addr` and `in6_addr` (the octets in network order), with the
/// classification predicates, conversions, ordering, the text forms ("1.2.3.4", "2001:db8::1",
/// "::ffff:10.0.0.1") and the parsers (`from_str`, also through `tavo::parse<T>`). Nothing here
/// makes a system call or allocates.
///
/// Example (examples/doc/net_addr.cpp):
/// \include net_addr.cpp
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

#include <tavo/fmt.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::net {

class Ipv6Addr;

/// The failure of every address parser: the text is not an address of the asked-for kind.
struct AddrParseError {
  /// Every `AddrParseError` equals every other.
  friend constexpr bool operator==(AddrParseError, AddrParseError) noexcept { return true; }
  /// "invalid IP address syntax" (not padded).
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// `AddrParseError(())`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
  /// "invalid IP address syntax".
  static constexpr Str description() noexcept { return "invalid IP address syntax"; }
};

/// An IPv4 address: four octets, a trivially copyable value ordered as a 32-bit number.
class Ipv4Addr {
 public:
  /// 0.0.0.0.
  constexpr Ipv4Addr() noexcept : o_{0, 0, 0, 0} {}
  /// a.b.c.d.
  constexpr Ipv4Addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) noexcept
      : o_{a, b, c, d} {}
  /// The octets in order.
  constexpr Ipv4Addr(std::array<std::uint8_t, 4> o) noexcept : o_{o[0], o[1], o[2], o[3]} {}
  /// From a 32-bit number, `a` its most significant byte.
  constexpr explicit Ipv4Addr(std::uint32_t bits) noexcept
      : o_{std::uint8_t(bits >> 24), std::uint8_t(bits >> 16), std::uint8_t(bits >> 8),
           std::uint8_t(bits)} {}

  /// 127.0.0.1.
  static const Ipv4Addr LOCALHOST;
  /// 0.0.0.0.
  static const Ipv4Addr UNSPECIFIED;
  /// 255.255.255.255.
  static const Ipv4Addr BROADCAST;

  /// The four octets.
  constexpr std::array<std::uint8_t, 4> octets() const noexcept {
    return {o_[0], o_[1], o_[2], o_[3]};
  }
  /// As a 32-bit number, the first octet most significant.
  constexpr std::uint32_t to_bits() const noexcept {
    return std::uint32_t(o_[0]) << 24 | std::uint32_t(o_[1]) << 16 | std::uint32_t(o_[2]) << 8 |
           o_[3];
  }

  /// 0.0.0.0.
  constexpr bool is_unspecified() const noexcept { return to_bits() == 0; }
  /// 127.0.0.0/8.
  constexpr bool is_loopback() const noexcept { return o_[0] == 127; }
  /// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16.
  constexpr bool is_private() const noexcept {
    return o_[0] == 10 || (o_[0] == 172 && (o_[1] & 0xf0) == 16) || (o_[0] == 192 && o_[1] == 168);
  }
  /// 169.254.0.0/16.
  constexpr bool is_link_local() const noexcept { return o_[0] == 169 && o_[1] == 254; }
  /// 100.64.0.0/10, carrier-grade NAT.
  constexpr bool is_shared() const noexcept { return o_[0] == 100 && (o_[1] & 0xc0) == 64; }
  /// 192.0.0.0/24.
  constexpr bool is_ietf_protocol_assignment() const noexcept {
    return o_[0] == 192 && o_[1] == 0 && o_[2] == 0;
  }
  /// 198.18.0.0/15.
  constexpr bool is_benchmarking() const noexcept { return o_[0] == 198 && (o_[1] & 0xfe) == 18; }
  /// 240.0.0.0/4 except the broadcast address.
  constexpr bool is_reserved() const noexcept { return (o_[0] & 0xf0) == 240 && !is_broadcast(); }
  /// 224.0.0.0/4.
  constexpr bool is_multicast() const noexcept { return (o_[0] & 0xf0) == 224; }
  /// 255.255.255.255.
  constexpr bool is_broadcast() const noexcept { return to_bits() == 0xffffffffu; }
  /// 192.0.2.0/24, 198.51.100.0/24 or 203.0.113.0/24.
  constexpr bool is_documentation() const noexcept {
    return (o_[0] == 192 && o_[1] == 0 && o_[2] == 2) ||
           (o_[0] == 198 && o_[1] == 51 && o_[2] == 100) ||
           (o_[0] == 203 && o_[1] == 0 && o_[2] == 113);
  }
  /// Globally routable: none of the special ranges above (nor 0.0.0.0/8); 192.0.0.9 and 192.0.0.10
  /// are global although they sit in 192.0.0.0/24.
  constexpr bool is_global() const noexcept {
    if (to_bits() == 0xc0000009u || to_bits() == 0xc000000au) return true;
    return !is_private() && !is_loopback() && !is_link_local() && !is_broadcast() &&
           !is_documentation() && !is_shared() && !is_ietf_protocol_assignment() &&
           !is_reserved() && !is_benchmarking() && o_[0] != 0;
  }

  /// The IPv4-compatible address \::a.b.c.d.
  constexpr Ipv6Addr to_ipv6_compatible() const noexcept;
  /// The IPv4-mapped address \::ffff:a.b.c.d.
  constexpr Ipv6Addr to_ipv6_mapped() const noexcept;

  /// Four decimal octets with no leading zeros ("0" alone is allowed): "010.0.0.1" is refused
  /// rather than read as decimal, because the C library's resolver would read it as octal.
  TAVO_API static Result<Ipv4Addr, AddrParseError> from_str(Str text);

  /// The same octets.
  friend constexpr bool operator==(const Ipv4Addr& a, const Ipv4Addr& b) noexcept {
    return a.to_bits() == b.to_bits();
  }
  /// Ordered as 32-bit numbers.
  friend constexpr std::strong_ordering operator<=>(const Ipv4Addr& a, const Ipv4Addr& b) noexcept {
    return a.to_bits() <=> b.to_bits();
  }

  /// "a.b.c.d"; padded (fill, alignment, precision cuts) when a width or precision is set.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The same text as Display.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  alignas(4) std::uint8_t o_[4];
};

inline constexpr Ipv4Addr Ipv4Addr::LOCALHOST{127, 0, 0, 1};
inline constexpr Ipv4Addr Ipv4Addr::UNSPECIFIED{0, 0, 0, 0};
inline constexpr Ipv4Addr Ipv4Addr::BROADCAST{255, 255, 255, 255};

/// The scope of an IPv6 multicast address.
enum class Ipv6MulticastScope : std::uint8_t {
  InterfaceLocal,
  LinkLocal,
  RealmLocal,
  AdminLocal,
  SiteLocal,
  OrganizationLocal,
  Global,
};
/// The variant's name.
TAVO_API fmt::Result fmt_debug(Ipv6MulticastScope s, fmt::Formatter& f);

/// An IPv6 address: sixteen octets (eight 16-bit segments), a trivially copyable value ordered
/// octet by octet.
class Ipv6Addr {
 public:
  /// `::`.
  constexpr Ipv6Addr() noexcept : o_{} {}
  /// The eight segments in order.
  constexpr Ipv6Addr(std::uint16_t s0, std::uint16_t s1, std::uint16_t s2, std::uint16_t s3,
                     std::uint16_t s4, std::uint16_t s5, std::uint16_t s6,
                     std::uint16_t s7) noexcept
      : Ipv6Addr(std::array<std::uint16_t, 8>{s0, s1, s2, s3, s4, s5, s6, s7}) {}
  /// The eight segments in order.
  constexpr Ipv6Addr(std::array<std::uint16_t, 8> s) noexcept : o_{} {
    for (int i = 0; i < 8; ++i) {
      o_[2 * i] = std::uint8_t(s[i] >> 8);
      o_[2 * i + 1] = std::uint8_t(s[i]);
    }
  }
  /// The sixteen octets in order.
  constexpr Ipv6Addr(std::array<std::uint8_t, 16> o) noexcept : o_{} {
    for (int i = 0; i < 16; ++i) o_[i] = o[i];
  }
  /// From a 128-bit number, big-endian: the most significant byte is the first octet.
  constexpr explicit Ipv6Addr(u128 bits) noexcept : o_{} {
    for (int i = 0; i < 16; ++i) o_[i] = std::uint8_t(bits >> (8 * (15 - i)));
  }

  /// `::1`.
  static const Ipv6Addr LOCALHOST;
  /// `::`.
  static const Ipv6Addr UNSPECIFIED;

  /// The sixteen octets.
  constexpr std::array<std::uint8_t, 16> octets() const noexcept {
    std::array<std::uint8_t, 16> r{};
    for (int i = 0; i < 16; ++i) r[i] = o_[i];
    return r;
  }
  /// Segment `i` (0 to 7).
  constexpr std::uint16_t segment(int i) const noexcept {
    return std::uint16_t(o_[2 * i] << 8 | o_[2 * i + 1]);
  }
  /// The eight segments.
  constexpr std::array<std::uint16_t, 8> segments() const noexcept {
    std::array<std::uint16_t, 8> r{};
    for (int i = 0; i < 8; ++i) r[i] = segment(i);
    return r;
  }
  /// As a 128-bit number, the first octet most significant.
  constexpr u128 to_bits() const noexcept {
    u128 r = 0;
    for (int i = 0; i < 16; ++i) r = r << 8 | o_[i];
    return r;
  }

  /// `::`.
  constexpr bool is_unspecified() const noexcept { return to_bits() == 0; }
  /// `::1`.
  constexpr bool is_loopback() const noexcept { return to_bits() == 1; }
  /// ff00::/8.
  constexpr bool is_multicast() const noexcept { return o_[0] == 0xff; }
  /// fc00::/7.
  constexpr bool is_unique_local() const noexcept { return (o_[0] & 0xfe) == 0xfc; }
  /// fe80::/10.
  constexpr bool is_unicast_link_local() const noexcept {
    return o_[0] == 0xfe && (o_[1] & 0xc0) == 0x80;
  }
  /// fe80::/64 exactly.
  constexpr bool is_unicast_link_local_strict() const noexcept {
    return segment(0) == 0xfe80 && segment(1) == 0 && segment(2) == 0 && segment(3) == 0;
  }
  /// fec0::/10 (deprecated).
  constexpr bool is_unicast_site_local() const noexcept {
    return o_[0] == 0xfe && (o_[1] & 0xc0) == 0xc0;
  }
  /// 2001:db8::/32.
  constexpr bool is_documentation() const noexcept {
    return segment(0) == 0x2001 && segment(1) == 0xdb8;
  }
  /// A unicast address outside the special ranges above.
  constexpr bool is_unicast_global() const noexcept {
    return !is_multicast() && !is_loopback() && !is_unicast_link_local() && !is_unique_local() &&
           !is_unspecified() && !is_documentation();
  }
  /// The scope of a multicast address (none for other addresses and unknown scopes).
  constexpr std::optional<Ipv6MulticastScope> multicast_scope() const noexcept {
    if (!is_multicast()) return std::nullopt;
    switch (o_[1] & 0x0f) {
    case 1: return Ipv6MulticastScope::InterfaceLocal;
    case 2: return Ipv6MulticastScope::LinkLocal;
    case 3: return Ipv6MulticastScope::RealmLocal;
    case 4: return Ipv6MulticastScope::AdminLocal;
    case 5: return Ipv6MulticastScope::SiteLocal;
    case 8: return Ipv6MulticastScope::OrganizationLocal;
    case 14: return Ipv6MulticastScope::Global;
    default: return std::nullopt;
    }
  }
  /// Globally routable: a global multicast scope, or a global unicast address.
  constexpr bool is_global() const noexcept {
    if (is_multicast()) return multicast_scope() == Ipv6MulticastScope::Global;
    return is_unicast_global();
  }

  /// The last four octets when the first five segments are zero and the sixth is 0 or 0xffff (so
  /// :: gives 0.0.0.0 and ::1 gives 0.0.0.1).
  constexpr std::optional<Ipv4Addr> to_ipv4() const noexcept {
    for (int i = 0; i < 10; ++i)
      if (o_[i] != 0) return std::nullopt;
    if (segment(5) != 0 && segment(5) != 0xffff) return std::nullopt;
    return Ipv4Addr(o_[12], o_[13], o_[14], o_[15]);
  }
  /// The last four octets of an IPv4-mapped address (\::ffff:a.b.c.d) only.
  constexpr std::optional<Ipv4Addr> to_ipv4_mapped() const noexcept {
    for (int i = 0; i < 10; ++i)
      if (o_[i] != 0) return std::nullopt;
    if (segment(5) != 0xffff) return std::nullopt;
    return Ipv4Addr(o_[12], o_[13], o_[14], o_[15]);
  }

  /// Up to eight groups of one to four hexadecimal digits, "::" for a run of zero groups, and an
  /// embedded IPv4 address (octets as for `Ipv4Addr`) in the last two groups.
  TAVO_API static Result<Ipv6Addr, AddrParseError> from_str(Str text);

  /// The same octets.
  friend constexpr bool operator==(const Ipv6Addr& a, const Ipv6Addr& b) noexcept {
    for (int i = 0; i < 16; ++i)
      if (a.o_[i] != b.o_[i]) return false;
    return true;
  }
  /// Ordered octet by octet.
  friend constexpr std::strong_ordering operator<=>(const Ipv6Addr& a, const Ipv6Addr& b) noexcept {
    for (int i = 0; i < 16; ++i)
      if (a.o_[i] != b.o_[i]) return a.o_[i] <=> b.o_[i];
    return std::strong_ordering::equal;
  }

  /// The shortest form: the first longest run of two or more zero groups becomes "::"; addresses
  /// whose first six groups are zero, or five zero and 0xffff, print their last four octets as an
  /// IPv4 address. Padded when a width or precision is set.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The same text as Display.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  alignas(4) std::uint8_t o_[16];
};

inline constexpr Ipv6Addr Ipv6Addr::LOCALHOST{0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Ipv6Addr Ipv6Addr::UNSPECIFIED{0, 0, 0, 0, 0, 0, 0, 0};

constexpr Ipv6Addr Ipv4Addr::to_ipv6_compatible() const noexcept {
  return Ipv6Addr(
      std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, o_[0], o_[1], o_[2], o_[3]});
}
constexpr Ipv6Addr Ipv4Addr::to_ipv6_mapped() const noexcept {
  return Ipv6Addr(std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, o_[0],
                                               o_[1], o_[2], o_[3]});
}

/// One of the two kinds. A concrete address converts implicitly, so an `IpAddr` compares with an
/// `Ipv4Addr` or `Ipv6Addr` directly: equal only when the kinds match and the addresses are equal,
/// and every V4 address sorts before every V6 address.
class IpAddr {
 public:
  /// The two kinds.
  enum class Kind : std::uint8_t { V4, V6 };

  /// 0.0.0.0.
  constexpr IpAddr() noexcept : kind_(Kind::V4), v4_() {}
  /// The V4 address `a`.
  constexpr IpAddr(Ipv4Addr a) noexcept : kind_(Kind::V4), v4_(a) {}
  /// The V6 address `a`.
  constexpr IpAddr(Ipv6Addr a) noexcept : kind_(Kind::V6), v6_(a) {}
  /// A V4 address from its octets.
  constexpr IpAddr(std::array<std::uint8_t, 4> o) noexcept : IpAddr(Ipv4Addr(o)) {}
  /// A V6 address from its octets.
  constexpr IpAddr(std::array<std::uint8_t, 16> o) noexcept : IpAddr(Ipv6Addr(o)) {}
  /// A V6 address from its segments.
  constexpr IpAddr(std::array<std::uint16_t, 8> s) noexcept : IpAddr(Ipv6Addr(s)) {}

  /// The kind held.
  constexpr Kind kind() const noexcept { return kind_; }
  /// Whether it holds a V4 address.
  constexpr bool is_ipv4() const noexcept { return kind_ == Kind::V4; }
  /// Whether it holds a V6 address.
  constexpr bool is_ipv6() const noexcept { return kind_ == Kind::V6; }
  /// The V4 address held, or none.
  constexpr std::optional<Ipv4Addr> as_v4() const noexcept {
    if (is_ipv4()) return v4_;
    return std::nullopt;
  }
  /// The V6 address held, or none.
  constexpr std::optional<Ipv6Addr> as_v6() const noexcept {
    if (is_ipv6()) return v6_;
    return std::nullopt;
  }

  /// The held address's `is_unspecified`.
  constexpr bool is_unspecified() const noexcept {
    return is_ipv4() ? v4_.is_unspecified() : v6_.is_unspecified();
  }
  /// The held address's `is_loopback`.
  constexpr bool is_loopback() const noexcept {
    return is_ipv4() ? v4_.is_loopback() : v6_.is_loopback();
  }
  /// The held address's `is_global`.
  constexpr bool is_global() const noexcept {
    return is_ipv4() ? v4_.is_global() : v6_.is_global();
  }
  /// The held address's `is_multicast`.
  constexpr bool is_multicast() const noexcept {
    return is_ipv4() ? v4_.is_multicast() : v6_.is_multicast();
  }
  /// The held address's `is_documentation`.
  constexpr bool is_documentation() const noexcept {
    return is_ipv4() ? v4_.is_documentation() : v6_.is_documentation();
  }

  /// An IPv4 address if the whole text is one; otherwise an IPv6 address, tried only when the IPv4
  /// grammar matched nothing at all (so "1.2.3.4:80" fails).
  TAVO_API static Result<IpAddr, AddrParseError> from_str(Str text);

  /// The same kind and address.
  friend constexpr bool operator==(const IpAddr& a, const IpAddr& b) noexcept {
    if (a.kind_ != b.kind_) return false;
    return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
  }
  /// V4 before V6; within a kind, the kind's order.
  friend constexpr std::strong_ordering operator<=>(const IpAddr& a, const IpAddr& b) noexcept {
    if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
    return a.is_ipv4() ? a.v4_ <=> b.v4_ : a.v6_ <=> b.v6_;
  }

  /// The held address's text.
  fmt::Result fmt_display(fmt::Formatter& f) const {
    return is_ipv4() ? v4_.fmt_display(f) : v6_.fmt_display(f);
  }
  /// The same text as Display.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt_display(f); }

 private:
  Kind kind_;
  union {
    Ipv4Addr v4_;
    Ipv6Addr v6_;
  };
};

/// Hashing for map keys (`tavo::HashMap`): equal addresses write equal bytes.
template <class H>
void hash_value(const Ipv4Addr& a, H& h) noexcept {
  const auto o = a.octets();
  h.write(o.data(), o.size());
}
/// Hashing for map keys: equal addresses write equal bytes.
template <class H>
void hash_value(const Ipv6Addr& a, H& h) noexcept {
  const auto o = a.octets();
  h.write(o.data(), o.size());
}
/// Hashing for map keys: equal addresses write equal bytes.
template <class H>
void hash_value(const IpAddr& a, H& h) noexcept {
  const std::uint8_t kind = static_cast<std::uint8_t>(a.kind());
  h.write(&kind, 1);
  if (a.is_ipv4())
    hash_value(*a.as_v4(), h);
  else
    hash_value(*a.as_v6(), h);
}

} // namespace tavo::net
