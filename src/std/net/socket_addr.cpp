// Socket addresses: their layout checked against the host's records, copies from raw records, and
// their text forms.
#include <cstddef>
#include <cstring>

#include <tavo/net/socket_addr.hpp>

#include "std/net/text.hpp"
#include "sys/unix/net.hpp"

namespace tavo::inline TAVO_ABI::net {

namespace detail {
const std::uint16_t FAMILY_HEADER_V4 = sys::unix::FAMILY_HEADER_V4;
const std::uint16_t FAMILY_HEADER_V6 = sys::unix::FAMILY_HEADER_V6;

// The declared records must be the host's, field for field.
struct SocketAddrLayout {
  using V4 = SocketAddrV4;
  using V6 = SocketAddrV6;
  // NOLINTNEXTLINE(misc-redundant-expression): the alignments are equal constants here
  static_assert(sizeof(V4) == sizeof(sockaddr_in) && alignof(V4) == alignof(sockaddr_in));
  // NOLINTNEXTLINE(misc-redundant-expression): the alignments are equal constants here
  static_assert(sizeof(V6) == sizeof(sockaddr_in6) && alignof(V6) == alignof(sockaddr_in6));
  static_assert(offsetof(V4, port_) == offsetof(sockaddr_in, sin_port));
  static_assert(offsetof(V4, ip_) == offsetof(sockaddr_in, sin_addr));
  static_assert(offsetof(V4, zero_) == offsetof(sockaddr_in, sin_zero));
  static_assert(offsetof(V6, port_) == offsetof(sockaddr_in6, sin6_port));
  static_assert(offsetof(V6, flowinfo_) == offsetof(sockaddr_in6, sin6_flowinfo));
  static_assert(offsetof(V6, ip_) == offsetof(sockaddr_in6, sin6_addr));
  static_assert(offsetof(V6, scope_id_) == offsetof(sockaddr_in6, sin6_scope_id));
  // NOLINTNEXTLINE(misc-redundant-expression): the alignments are equal constants here
  static_assert(sizeof(Ipv4Addr) == sizeof(in_addr) && alignof(Ipv4Addr) == alignof(in_addr));
  // NOLINTNEXTLINE(misc-redundant-expression): the alignments are equal constants here
  static_assert(sizeof(Ipv6Addr) == sizeof(in6_addr) && alignof(Ipv6Addr) == alignof(in6_addr));
};
} // namespace detail

// The caller must already know that the record is an IPv4 one, since the family is not looked at,
// and sizeof a bytes must be readable at raw. The pointer need not be aligned, as memcpy takes any
// address.
SocketAddrV4 SocketAddrV4::from_raw(const void* raw) noexcept {
  SocketAddrV4 a;
  std::memcpy(static_cast<void*>(&a), raw, sizeof a);
  return a;
}

SocketAddrV6 SocketAddrV6::from_raw(const void* raw) noexcept {
  SocketAddrV6 a;
  std::memcpy(static_cast<void*>(&a), raw, sizeof a);
  return a;
}

fmt::Result SocketAddrV4::fmt_display(fmt::Formatter& f) const {
  // The 21 bytes are 15 for the address, 1 for the colon and 5 for the port. No terminator is
  // stored, because emit takes both ends of the text.
  char buf[detail::SOCKET_V4_TEXT_MAX];
  const auto o = ip_.octets();
  char* p = detail::put_ipv4(buf, o.data());
  *p++ = ':';
  p = detail::put_dec(p, port());
  return detail::emit(f, buf, p);
}

fmt::Result SocketAddrV6::fmt_display(fmt::Formatter& f) const {
  char buf[detail::SOCKET_V6_TEXT_MAX];
  char* p = buf;
  *p++ = '[';
  p = detail::put_ipv6(p, ip_);
  // A scope of 0 is left out; a scope of 3 with port 80 ends the text in "%3]:80". The brackets
  // keep the address's own colons apart from the one before the port.
  if (scope_id_ != 0) {
    *p++ = '%';
    p = detail::put_dec(p, scope_id_);
  }
  *p++ = ']';
  *p++ = ':';
  p = detail::put_dec(p, port());
  return detail::emit(f, buf, p);
}

} // namespace tavo::net
