// layer: std
// UdpSocket: datagrams to and from any address, or to one connected peer; broadcast, multicast
// membership and options. Close-on-exec from creation; sends never raise SIGPIPE.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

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

class TAVO_API UdpSocket {
 public:
  // Binds to the first address that works (no address reuse).
  template <ToSocketAddrs A>
  static io::Result<UdpSocket> bind(const A& addr) {
    auto addrs = to_socket_addrs(addr);
    if (addrs.is_err()) return Err(std::move(addrs).error_unchecked());
    return bind_any(
        std::span<const SocketAddr>(addrs.value_unchecked().data(), addrs.value_unchecked().len()));
  }
  static io::Result<UdpSocket> bind_any(std::span<const SocketAddr> addrs);

  explicit UdpSocket(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  UdpSocket(UdpSocket&&) noexcept = default;
  UdpSocket& operator=(UdpSocket&&) noexcept = default;

  // The datagram and its sender; a datagram longer than buf is cut.
  io::Result<std::pair<usize, SocketAddr>> recv_from(std::span<std::uint8_t> buf) const;
  io::Result<std::pair<usize, SocketAddr>> peek_from(std::span<std::uint8_t> buf) const;
  // To the first address the input gives; InvalidInput "no addresses to send data to" for none.
  template <ToSocketAddrs A>
  io::Result<usize> send_to(std::span<const std::uint8_t> buf, const A& addr) const {
    auto addrs = to_socket_addrs(addr);
    if (addrs.is_err()) return Err(std::move(addrs).error_unchecked());
    if (addrs.value_unchecked().len() == 0) return Err(detail::no_addresses_to_send());
    return send_to_addr(buf, addrs.value_unchecked()[0]);
  }
  io::Result<usize> send_to_addr(std::span<const std::uint8_t> buf, const SocketAddr& addr) const;

  // Fixes the peer for send, recv and peek; each address in turn.
  template <ToSocketAddrs A>
  io::Result<void> connect(const A& addr) const {
    auto addrs = to_socket_addrs(addr);
    if (addrs.is_err()) return Err(std::move(addrs).error_unchecked());
    return connect_any(
        std::span<const SocketAddr>(addrs.value_unchecked().data(), addrs.value_unchecked().len()));
  }
  io::Result<void> connect_any(std::span<const SocketAddr> addrs) const;
  io::Result<usize> send(std::span<const std::uint8_t> buf) const;
  io::Result<usize> recv(std::span<std::uint8_t> buf) const;
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;

  io::Result<SocketAddr> peer_addr() const;
  io::Result<SocketAddr> local_addr() const;
  io::Result<UdpSocket> try_clone() const;

  // As for TcpStream.
  io::Result<void> set_read_timeout(std::optional<Duration> timeout) const;
  io::Result<void> set_write_timeout(std::optional<Duration> timeout) const;
  io::Result<std::optional<Duration>> read_timeout() const;
  io::Result<std::optional<Duration>> write_timeout() const;

  io::Result<void> set_broadcast(bool on) const;
  io::Result<bool> broadcast() const;
  io::Result<void> set_multicast_loop_v4(bool on) const;
  io::Result<bool> multicast_loop_v4() const;
  io::Result<void> set_multicast_ttl_v4(std::uint32_t ttl) const;
  io::Result<std::uint32_t> multicast_ttl_v4() const;
  io::Result<void> set_multicast_loop_v6(bool on) const;
  io::Result<bool> multicast_loop_v6() const;
  io::Result<void> join_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  io::Result<void> leave_multicast_v4(const Ipv4Addr& group, const Ipv4Addr& interface) const;
  io::Result<void> join_multicast_v6(const Ipv6Addr& group, std::uint32_t interface) const;
  io::Result<void> leave_multicast_v6(const Ipv6Addr& group, std::uint32_t interface) const;
  io::Result<void> set_ttl(std::uint32_t ttl) const;
  io::Result<std::uint32_t> ttl() const;
  io::Result<std::optional<io::Error>> take_error() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }

  // UdpSocket { addr: <local>, fd: 3 }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net
