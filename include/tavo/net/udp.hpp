// layer: std
/// \file
/// \brief UDP sockets: `UdpSocket`, datagrams to and from any address, or to one connected peer;
/// broadcast, multicast membership and options.
///
/// Close-on-exec from creation; sends never raise `SIGPIPE`. Addresses go through
/// `to_socket_addrs`, as for TCP. Time-outs behave as `TcpStream`'s.
///
/// Example (examples/doc/net_udp.cpp):
/// \include net_udp.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/detail/socket_options.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/net/lookup.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net {

namespace detail {
// InvalidInput "no addresses to send data to".
TAVO_API io::Error no_addresses_to_send();
} // namespace detail

/// A UDP socket. Move-only; a moved-from socket holds none.
class TAVO_API UdpSocket : public detail::SocketOptions<UdpSocket, detail::TIMEOUTS | detail::TTL> {
 public:
  /// Binds to the first address (of those `addr` gives) that works (no address reuse); port 0 picks
  /// a free port.
  template <ToSocketAddrs A>
  static io::Result<UdpSocket> bind(const A& addr) {
    auto addrs = TAVO_TRY(to_socket_addrs(addr));
    return bind_any(std::span<const SocketAddr>(addrs.data(), addrs.len()));
  }
  /// Binds to each address in turn; `InvalidInput` "could not resolve to any addresses" for none.
  static io::Result<UdpSocket> bind_any(std::span<const SocketAddr> addrs);

  /// Takes ownership of a datagram socket.
  explicit UdpSocket(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  UdpSocket(UdpSocket&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  UdpSocket& operator=(UdpSocket&&) noexcept = default;

  /// Receives one datagram and its sender; a datagram longer than `buf` is cut.
  io::Result<std::pair<usize, SocketAddr>> recv_from(std::span<std::uint8_t> buf) const;
  /// As `recv_from`, leaving the datagram queued.
  io::Result<std::pair<usize, SocketAddr>> peek_from(std::span<std::uint8_t> buf) const;
  /// Sends one datagram to the first address the input gives; `InvalidInput` "no addresses to send
  /// data to" for none.
  template <ToSocketAddrs A>
  io::Result<usize> send_to(std::span<const std::uint8_t> buf, const A& addr) const {
    auto addrs = TAVO_TRY(to_socket_addrs(addr));
    if (addrs.len() == 0) return Err(detail::no_addresses_to_send());
    return send_to_addr(buf, addrs[0]);
  }
  /// Sends one datagram to `addr`.
  io::Result<usize> send_to_addr(std::span<const std::uint8_t> buf, const SocketAddr& addr) const;

  /// Fixes the peer for `send`, `recv` and `peek`, trying each address in turn.
  template <ToSocketAddrs A>
  io::Result<void> connect(const A& addr) const {
    auto addrs = TAVO_TRY(to_socket_addrs(addr));
    return connect_any(std::span<const SocketAddr>(addrs.data(), addrs.len()));
  }
  /// Connects to each address in turn; `InvalidInput` "could not resolve to any addresses" for
  /// none.
  io::Result<void> connect_any(std::span<const SocketAddr> addrs) const;
  /// Sends one datagram to the connected peer.
  io::Result<usize> send(std::span<const std::uint8_t> buf) const;
  /// Receives one datagram from the connected peer; a longer one is cut.
  io::Result<usize> recv(std::span<std::uint8_t> buf) const;
  /// As `recv`, leaving the datagram queued.
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;

  /// The connected peer's address.
  io::Result<SocketAddr> peer_addr() const;
  /// The address of this socket.
  io::Result<SocketAddr> local_addr() const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<UdpSocket> try_clone() const;

  /// Sets `SO_BROADCAST` (sending to a broadcast address is allowed).
  io::Result<void> set_broadcast(bool on) const;
  /// Whether `SO_BROADCAST` is set.
  io::Result<bool> broadcast() const;
  /// Sets `IP_MULTICAST_LOOP` (IPv4 multicast sent here is also received here).
  io::Result<void> set_multicast_loop_v4(bool on) const;
  /// Whether `IP_MULTICAST_LOOP` is set.
  io::Result<bool> multicast_loop_v4() const;
  /// Sets `IP_MULTICAST_TTL`.
  io::Result<void> set_multicast_ttl_v4(std::uint32_t ttl) const;
  /// The IPv4 multicast time-to-live.
  io::Result<std::uint32_t> multicast_ttl_v4() const;
  /// Sets `IPV6_MULTICAST_LOOP`.
  io::Result<void> set_multicast_loop_v6(bool on) const;
  /// Whether `IPV6_MULTICAST_LOOP` is set.
  io::Result<bool> multicast_loop_v6() const;
  /// Joins the IPv4 multicast `group` on the interface with address `interface`.
  io::Result<void> join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  /// Leaves it.
  io::Result<void> leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  /// Joins the IPv6 multicast `group` on the interface with index `interface` (0: any).
  io::Result<void> join_multicast_v6(const Ipv6Addr& group, std::uint32_t interface) const;
  /// Leaves it.
  io::Result<void> leave_multicast_v6(const Ipv6Addr& group, std::uint32_t interface) const;

  /// The socket's descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

  /// `UdpSocket { addr: <local>, fd: 3 }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net
