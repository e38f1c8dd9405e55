// layer: std
/// \file
/// \brief Name lookup (`LookupHost`) and `to_socket_addrs`, which every socket constructor takes
/// its addresses through.
///
/// Addresses given as text ("1.2.3.4:80", "[::1]:80", "localhost:80"), as (host, port) or
/// (address, port) pairs, or as socket addresses, all become a list of `SocketAddr`s; a host name
/// is looked up with `getaddrinfo` (holding the environment lock). `ToSocketAddrs` is the concept
/// of everything `to_socket_addrs` takes.
///
/// Example (examples/doc/net_tcp.cpp):
/// \include net_tcp.cpp
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/io/error.hpp>
#include <tavo/iter.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::net {

/// The addresses the resolver gives for a host (`getaddrinfo`, stream sockets), each with the port
/// given; entries of other families are skipped. Holds the resolver's list until destroyed; walk it
/// with `next()` or a range-for. Move-only; a moved-from one is empty.
class TAVO_API LookupHost : public iter::NextRange<LookupHost, SocketAddr> {
 public:
  /// Looks `host` up. Fails with `InvalidInput` "data provided contains a nul byte" for a host with
  /// a NUL, with `InvalidInput` "invalid IP address syntax" for a host the resolver would read as a
  /// numeric IPv4 address in a form the address parser refuses ("010.0.0.1", "0x7f.1", "127.1",
  /// "2130706433") before asking it, with the OS error when the resolver reports a system error,
  /// and otherwise with `Other` "failed to lookup address information: {}" and the resolver's text.
  static io::Result<LookupHost> lookup(Str host, std::uint16_t port);
  /// Looks up "host:port", split at the last ":": `InvalidInput` "invalid socket address" without a
  /// ":", `InvalidInput` "invalid port value" when the port is not a 16-bit decimal number; then as
  /// `lookup`.
  static io::Result<LookupHost> from_str(Str host_and_port);

  /// Takes over `other`'s list; `other` is empty.
  LookupHost(LookupHost&& other) noexcept
      : original_(other.original_), cur_(other.cur_), port_(other.port_) {
    other.original_ = other.cur_ = nullptr;
  }
  /// Frees this list and takes over `other`'s.
  LookupHost& operator=(LookupHost&& other) noexcept;
  LookupHost(const LookupHost&) = delete;
  LookupHost& operator=(const LookupHost&) = delete;
  /// Frees the resolver's list.
  ~LookupHost();

  /// The port every address gets.
  std::uint16_t port() const noexcept { return port_; }
  /// The next address, or none at the end.
  std::optional<SocketAddr> next() noexcept;

 private:
  LookupHost(void* list, std::uint16_t port) noexcept : original_(list), cur_(list), port_(port) {}
  void* original_; // addrinfo list
  void* cur_;
  std::uint16_t port_;
};

/// The address itself. (Every input gives its list of addresses, or the error that kept it from
/// having one.)
TAVO_API io::Result<Vec<SocketAddr>> to_socket_addrs(const SocketAddr& addr);
/// The address itself.
inline io::Result<Vec<SocketAddr>> to_socket_addrs(const SocketAddrV4& addr) {
  return to_socket_addrs(SocketAddr(addr));
}
/// The address itself.
inline io::Result<Vec<SocketAddr>> to_socket_addrs(const SocketAddrV6& addr) {
  return to_socket_addrs(SocketAddr(addr));
}
/// Copies of the addresses, in order.
TAVO_API io::Result<Vec<SocketAddr>> to_socket_addrs(std::span<const SocketAddr> addrs);
/// An IPv4 or IPv6 address written as the whole host gives one address; anything else is looked
/// up (`LookupHost::lookup`, with its errors), and every result gets the port.
TAVO_API io::Result<Vec<SocketAddr>> to_socket_addrs(Str host, std::uint16_t port);
/// A whole socket address ("1.2.3.4:80", "[::1]:80"), else "host:port" looked up
/// (`LookupHost::from_str`, with its errors).
TAVO_API io::Result<Vec<SocketAddr>> to_socket_addrs(Str text);
/// A whole socket address ("1.2.3.4:80", "[::1]:80"), else "host:port" looked up.
inline io::Result<Vec<SocketAddr>> to_socket_addrs(const char* text) {
  return to_socket_addrs(Str(text));
}
/// A whole socket address ("1.2.3.4:80", "[::1]:80"), else "host:port" looked up.
inline io::Result<Vec<SocketAddr>> to_socket_addrs(const String& text) {
  return to_socket_addrs(text.as_str());
}

namespace detail {
TAVO_API io::Error invalid_port_value();
} // namespace detail

/// (address, port) and (host, port) pairs; a port outside 0..65535 is `InvalidInput` "invalid port
/// value".
template <class H, std::integral P>
io::Result<Vec<SocketAddr>> to_socket_addrs(const std::pair<H, P>& hp) {
  if (!std::in_range<std::uint16_t>(hp.second)) return Err(detail::invalid_port_value());
  const auto port = static_cast<std::uint16_t>(hp.second);
  if constexpr (std::is_convertible_v<const H&, IpAddr>)
    return to_socket_addrs(SocketAddr(IpAddr(hp.first), port));
  else
    return to_socket_addrs(Str(hp.first), port);
}

/// Anything `to_socket_addrs` takes.
template <class A>
concept ToSocketAddrs = requires(const A& a) {
  { to_socket_addrs(a) } -> std::same_as<io::Result<Vec<SocketAddr>>>;
};

} // namespace tavo::net
