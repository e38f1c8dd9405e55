// UDP sockets over the shared socket machinery.
#include <cstring>

#include <tavo/net/udp.hpp>

#include "std/net/socket.hpp"
#include "sys/unix/net.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::net {

namespace sys = tavo::sys::unix;
using io::Error;
using io::ErrorKind;

namespace detail {
io::Error no_addresses_to_send() {
  return Error(ErrorKind::InvalidInput, "no addresses to send data to");
}
} // namespace detail

namespace {
// The common body of recv_from (flags 0) and peek_from (RECV_PEEK). One call takes one datagram:
// what does not fit in buf is cut off, and an n of 0 is an empty datagram, not the end of a
// stream.
io::Result<std::pair<usize, SocketAddr>> recv_from_flags(int fd, std::span<std::uint8_t> buf,
                                                         int flags) {
  detail::AddrStorage s{};
  // Read and written by the kernel: it goes in as the room in s and comes back as the size of the
  // sender's address, so it must be set again before each call.
  std::uint32_t len = detail::ADDR_STORAGE;
  const isize n = TAVO_TRY(io::cvt(sys::recvfrom(fd, buf.data(), buf.size(), flags, &s, &len)));
  // With flags 0 the datagram has already left the queue here, so an address that fails to convert
  // loses the data to the caller as well.
  auto addr = TAVO_TRY(detail::sockaddr_to_addr(&s, len));
  return std::pair<usize, SocketAddr>(static_cast<usize>(n), addr);
}

// Each attempt makes its own socket, because the address decides which kind is created. On a
// failed bind s goes out of scope here, and bind_any starts the next address afresh.
io::Result<UdpSocket> bind_one(const SocketAddr& addr) {
  auto s = TAVO_TRY(detail::new_socket_for(addr, sys::TYPE_DGRAM));
  TAVO_TRY(io::cvt(sys::bind(s.as_raw_fd(), addr.as_raw(), addr.raw_len())));
  return UdpSocket(std::move(s));
}

io::Result<void> set_int(int fd, int level, int name, int v) {
  return detail::setsockopt_int(fd, level, name, v);
}
// Any nonzero option value counts as true, not just 1.
io::Result<bool> get_bool(int fd, int level, int name) {
  return detail::getsockopt_int(fd, level, name).map([](int v) { return v != 0; });
}
io::Result<std::uint32_t> get_u32(int fd, int level, int name) {
  return detail::getsockopt_int(fd, level, name).map([](int v) {
    return static_cast<std::uint32_t>(v);
  });
}

// Turns the int result of setsockopt into a Result without a value. req must already have the
// exact layout the option expects, since it is passed on as raw bytes.
io::Result<void> membership(int fd, int level, int name, const void* req, std::uint32_t len) {
  TAVO_TRY(io::cvt(sys::setsockopt(fd, level, name, req, len)));
  return {};
}
// ip_mreq: the group, then the interface address.
io::Result<void> membership_v4(int fd, int name, const Ipv4Addr& group, const Ipv4Addr& iface) {
  std::uint8_t req[sys::IP_MREQ_SIZE];
  const auto g = group.octets(), i = iface.octets();
  std::memcpy(req, g.data(), 4);
  std::memcpy(req + 4, i.data(), 4);
  return membership(fd, sys::LEVEL_IP, name, req, sizeof req);
}
// ipv6_mreq: the group, then the interface index.
io::Result<void> membership_v6(int fd, int name, const Ipv6Addr& group, std::uint32_t index) {
  // Aligned for the 4-byte index at offset 16. Unlike the group's bytes, the index is copied in
  // host byte order; index 0 leaves the choice of interface to the kernel.
  alignas(4) std::uint8_t req[sys::IPV6_MREQ_SIZE];
  const auto g = group.octets();
  std::memcpy(req, g.data(), 16);
  std::memcpy(req + 16, &index, 4);
  return membership(fd, sys::LEVEL_IPV6, name, req, sizeof req);
}
} // namespace

// Tries the addresses in order and returns the first socket that binds. Only the latest error is
// kept, so if three addresses fail the caller sees the third's error. An empty span never sets
// last and ends in no_addresses().
io::Result<UdpSocket> UdpSocket::bind_any(std::span<const SocketAddr> addrs) {
  std::optional<io::Error> last;
  for (const auto& a : addrs) {
    auto r = bind_one(a);
    if (r.is_ok()) return r;
    last = std::move(r).error();
  }
  if (last) return Err(std::move(*last));
  return Err(detail::no_addresses());
}

io::Result<std::pair<usize, SocketAddr>> UdpSocket::recv_from(std::span<std::uint8_t> buf) const {
  return recv_from_flags(fd_.as_raw_fd(), buf, 0);
}
// Leaves the datagram queued, so the next receive returns the same one again.
io::Result<std::pair<usize, SocketAddr>> UdpSocket::peek_from(std::span<std::uint8_t> buf) const {
  return recv_from_flags(fd_.as_raw_fd(), buf, sys::RECV_PEEK);
}
io::Result<usize> UdpSocket::send_to_addr(std::span<const std::uint8_t> buf,
                                          const SocketAddr& addr) const {
  return detail::send_to(fd_.as_raw_fd(), buf, addr.as_raw(), addr.raw_len());
}

// Works like bind_any, but every attempt uses this socket's own descriptor, so an address of
// another family than the socket's cannot be reached by trying further. Connecting a UDP socket
// exchanges no packets: it fixes the default destination and limits receiving to that peer.
io::Result<void> UdpSocket::connect_any(std::span<const SocketAddr> addrs) const {
  std::optional<io::Error> last;
  for (const auto& a : addrs) {
    auto r = detail::connect_inet(fd_.as_raw_fd(), a);
    if (r.is_ok()) return r;
    last = std::move(r).error();
  }
  if (last) return Err(std::move(*last));
  return Err(detail::no_addresses());
}

// Needs a peer set by an earlier connect; without one the kernel refuses the call and the error is
// returned.
io::Result<usize> UdpSocket::send(std::span<const std::uint8_t> buf) const {
  return detail::send(fd_.as_raw_fd(), buf);
}
// Does not report the sender; use recv_from when the socket is not connected and the source
// matters.
io::Result<usize> UdpSocket::recv(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, 0);
}
io::Result<usize> UdpSocket::peek(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, sys::RECV_PEEK);
}

// Fails with an error until the socket has been connected.
io::Result<SocketAddr> UdpSocket::peer_addr() const {
  return detail::peer_addr(fd_.as_raw_fd());
}
// After binding to port 0 this is the way to learn which port the kernel picked.
io::Result<SocketAddr> UdpSocket::local_addr() const {
  return detail::local_addr(fd_.as_raw_fd());
}
// Both objects own a descriptor of their own, but for the same kernel socket: options, peer and
// receive queue are shared, so a datagram read through one is gone for the other.
io::Result<UdpSocket> UdpSocket::try_clone() const {
  auto d = TAVO_TRY(fd_.duplicate());
  return UdpSocket(std::move(d));
}

// Sends to a broadcast address are refused while this is off. The bool converts to the int 1 or 0
// that set_int takes.
io::Result<void> UdpSocket::set_broadcast(bool on) const {
  return set_int(fd_.as_raw_fd(), sys::LEVEL_SOCKET, sys::OPT_BROADCAST, on);
}
io::Result<bool> UdpSocket::broadcast() const {
  return get_bool(fd_.as_raw_fd(), sys::LEVEL_SOCKET, sys::OPT_BROADCAST);
}
io::Result<void> UdpSocket::set_multicast_loop_v4(bool on) const {
  return set_int(fd_.as_raw_fd(), sys::LEVEL_IP, sys::OPT_IP_MULTICAST_LOOP, on);
}
io::Result<bool> UdpSocket::multicast_loop_v4() const {
  return get_bool(fd_.as_raw_fd(), sys::LEVEL_IP, sys::OPT_IP_MULTICAST_LOOP);
}
// No range check is made here; a value the kernel refuses comes back as the error.
io::Result<void> UdpSocket::set_multicast_ttl_v4(std::uint32_t ttl) const {
  return set_int(fd_.as_raw_fd(), sys::LEVEL_IP, sys::OPT_IP_MULTICAST_TTL, static_cast<int>(ttl));
}
io::Result<std::uint32_t> UdpSocket::multicast_ttl_v4() const {
  return get_u32(fd_.as_raw_fd(), sys::LEVEL_IP, sys::OPT_IP_MULTICAST_TTL);
}
io::Result<void> UdpSocket::set_multicast_loop_v6(bool on) const {
  return set_int(fd_.as_raw_fd(), sys::LEVEL_IPV6, sys::OPT_IPV6_MULTICAST_LOOP, on);
}
io::Result<bool> UdpSocket::multicast_loop_v6() const {
  return get_bool(fd_.as_raw_fd(), sys::LEVEL_IPV6, sys::OPT_IPV6_MULTICAST_LOOP);
}
io::Result<void> UdpSocket::join_multicast_v4(const Ipv4Addr& group,
                                              const Ipv4Addr& interface) const {
  return membership_v4(fd_.as_raw_fd(), sys::OPT_IP_ADD_MEMBERSHIP, group, interface);
}
// The group and interface must be the pair given to join_multicast_v4, or the kernel finds no
// membership to drop.
io::Result<void> UdpSocket::leave_multicast_v4(const Ipv4Addr& group,
                                               const Ipv4Addr& interface) const {
  return membership_v4(fd_.as_raw_fd(), sys::OPT_IP_DROP_MEMBERSHIP, group, interface);
}
// The interface is an index here, not an address as in the IPv4 form.
io::Result<void> UdpSocket::join_multicast_v6(const Ipv6Addr& group,
                                              std::uint32_t interface) const {
  return membership_v6(fd_.as_raw_fd(), sys::OPT_IPV6_JOIN_GROUP, group, interface);
}
io::Result<void> UdpSocket::leave_multicast_v6(const Ipv6Addr& group,
                                               std::uint32_t interface) const {
  return membership_v6(fd_.as_raw_fd(), sys::OPT_IPV6_LEAVE_GROUP, group, interface);
}

// Asking for the address can fail, and then the field is left out rather than failing the output;
// fd is printed either way.
fmt::Result UdpSocket::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("UdpSocket");
  auto local = local_addr();
  if (local.is_ok()) d.field("addr", local.value());
  return d.field("fd", fd_.as_raw_fd()).finish();
}

} // namespace tavo::net
