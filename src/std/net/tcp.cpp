// TCP streams and listeners over the shared socket machinery.
#include <tavo/net/tcp.hpp>

#include "std/net/socket.hpp"
#include "sys/macos/socket.hpp"
#include "sys/unix/net.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::net {

namespace sys = tavo::sys::unix;
using io::Error;
using io::ErrorKind;

fmt::Result fmt_debug(Shutdown s, fmt::Formatter& f) {
  return f.write_str(s == Shutdown::Read ? "Read" : s == Shutdown::Write ? "Write" : "Both");
}

namespace detail {
io::Error no_addresses() {
  return Error(ErrorKind::InvalidInput, "could not resolve to any addresses");
}
} // namespace detail

namespace {
// Wraps a new descriptor in the stream or listener type and passes an error on unchanged; both
// try_clone methods use it.
template <class T>
io::Result<T> fd_or(io::Result<io::FileDesc> r) {
  return T(TAVO_TRY(std::move(r)));
}

// The descriptor stays with s until the connect has succeeded, so a TcpStream made here is
// connected.
io::Result<TcpStream> connect_one(const SocketAddr& addr) {
  auto s = TAVO_TRY(detail::new_socket_for(addr, sys::TYPE_STREAM));
  TAVO_TRY(detail::connect_inet(s.as_raw_fd(), addr));
  return TcpStream(std::move(s));
}

io::Result<TcpListener> bind_one(const SocketAddr& addr) {
  auto s = TAVO_TRY(detail::new_socket_for(addr, sys::TYPE_STREAM));
  const int fd = s.as_raw_fd();
  // This has to come before bind to have an effect on it; it lets a restarted server take a port
  // whose old connections are still winding down.
  TAVO_TRY(detail::setsockopt_int(fd, sys::LEVEL_SOCKET, sys::OPT_REUSEADDR, 1));
  TAVO_TRY(io::cvt(sys::bind(fd, addr.as_raw(), addr.raw_len())));
  TAVO_TRY(io::cvt(sys::listen(fd, 128)));
  return TcpListener(std::move(s));
}

// Tries the addresses in order and returns the first success. Earlier failures are dropped: if A
// is refused and B then times out, the caller sees only B's error. An empty list makes no attempt
// and gives no_addresses().
template <class T, class F>
io::Result<T> each(std::span<const SocketAddr> addrs, F&& attempt) {
  std::optional<io::Error> last;
  for (const auto& a : addrs) {
    auto r = attempt(a);
    if (r.is_ok()) return r;
    last = std::move(r).error();
  }
  if (last) return Err(std::move(*last));
  return Err(detail::no_addresses());
}
} // namespace

io::Result<TcpStream> TcpStream::connect_any(std::span<const SocketAddr> addrs) {
  return each<TcpStream>(addrs, connect_one);
}

// Takes a single address, unlike connect_any, so the limit covers one attempt and not a whole
// list.
io::Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, Duration timeout) {
  auto s = TAVO_TRY(detail::new_socket_for(addr, sys::TYPE_STREAM));
  TAVO_TRY(detail::connect_timeout(s.as_raw_fd(), addr, timeout));
  return TcpStream(std::move(s));
}

io::Result<SocketAddr> TcpStream::peer_addr() const {
  return detail::peer_addr(fd_.as_raw_fd());
}
io::Result<SocketAddr> TcpStream::local_addr() const {
  return detail::local_addr(fd_.as_raw_fd());
}
io::Result<void> TcpStream::shutdown(Shutdown how) const {
  return detail::shutdown(fd_.as_raw_fd(), how);
}
// Both streams refer to one socket, so a shutdown or an option set through either shows in the
// other.
io::Result<TcpStream> TcpStream::try_clone() const {
  return fd_or<TcpStream>(fd_.duplicate());
}
// The bytes stay queued, so a following read gets them again.
io::Result<usize> TcpStream::peek(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, sys::RECV_PEEK);
}
io::Result<void> TcpStream::set_nodelay(bool on) const {
  return detail::setsockopt_int(fd_.as_raw_fd(), sys::LEVEL_TCP, sys::OPT_TCP_NODELAY, on);
}
io::Result<bool> TcpStream::nodelay() const {
  return detail::getsockopt_int(fd_.as_raw_fd(), sys::LEVEL_TCP, sys::OPT_TCP_NODELAY)
      .map([](int v) { return v != 0; });
}

// A count of 0 for a non-empty buffer means that the peer has finished sending.
io::Result<usize> TcpStream::read(std::span<std::uint8_t> buf) {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, 0);
}
io::Result<usize> TcpStream::read_vectored(std::span<io::IoSliceMut> bufs) {
  return fd_.read_vectored(bufs);
}
io::Result<usize> TcpStream::write(std::span<const std::uint8_t> buf) {
  return detail::send(fd_.as_raw_fd(), buf);
}
// Can accept fewer bytes than offered, also because send_vectored caps the number of slices; the
// caller has to continue from the returned count.
io::Result<usize> TcpStream::write_vectored(std::span<const io::IoSlice> bufs) {
  return detail::send_vectored(fd_.as_raw_fd(), bufs);
}

// Address lookups that fail are left out instead of failing the output, so a stream whose peer is
// gone still prints its fd.
fmt::Result TcpStream::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("TcpStream");
  auto local = local_addr();
  if (local.is_ok()) d.field("addr", local.value());
  auto peer = peer_addr();
  if (peer.is_ok()) d.field("peer", peer.value());
  return d.field("fd", fd_.as_raw_fd()).finish();
}

io::Result<TcpListener> TcpListener::bind_any(std::span<const SocketAddr> addrs) {
  return each<TcpListener>(addrs, bind_one);
}

io::Result<SocketAddr> TcpListener::local_addr() const {
  return detail::local_addr(fd_.as_raw_fd());
}
io::Result<TcpListener> TcpListener::try_clone() const {
  return fd_or<TcpListener>(fd_.duplicate());
}

// Takes one waiting connection and returns it with the peer's address, read from the record that
// accept fills in.
io::Result<std::pair<TcpStream, SocketAddr>> TcpListener::accept() const {
  detail::AddrStorage s{};
  std::uint32_t len;
  const int fd = TAVO_TRY(io::cvt_r([&] {
    // accept overwrites len, so it is set inside the lambda, giving any repeated call the full
    // room again.
    len = detail::ADDR_STORAGE;
    return tavo::sys::macos::accept(fd_.as_raw_fd(), &s, &len);
  }));
  // The descriptor gets its owner before the address is converted, because the conversion can
  // return early and a bare fd would then leak.
  io::FileDesc owned(fd);
  auto addr = TAVO_TRY(detail::sockaddr_to_addr(&s, len));
  return std::pair<TcpStream, SocketAddr>(TcpStream(std::move(owned)), addr);
}

// When on, an IPv6 listener takes IPv6 connections only; when off, it can also take IPv4 ones,
// which appear as mapped IPv6 addresses.
io::Result<void> TcpListener::set_only_v6(bool on) const {
  return detail::setsockopt_int(fd_.as_raw_fd(), sys::LEVEL_IPV6, sys::OPT_IPV6_V6ONLY, on);
}
io::Result<bool> TcpListener::only_v6() const {
  return detail::getsockopt_int(fd_.as_raw_fd(), sys::LEVEL_IPV6, sys::OPT_IPV6_V6ONLY)
      .map([](int v) { return v != 0; });
}

// As for TcpStream, a failed address lookup just omits the field; a listener has no peer to show.
fmt::Result TcpListener::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("TcpListener");
  auto local = local_addr();
  if (local.is_ok()) d.field("addr", local.value());
  return d.field("fd", fd_.as_raw_fd()).finish();
}

} // namespace tavo::net
