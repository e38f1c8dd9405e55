// TCP streams and listeners over the shared socket machinery.
#include <tavo/net/tcp.hpp>

#include "std/net/socket.hpp"
#include "sys/macos/socket.hpp"
#include "sys/unix/net.hpp"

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
template <class T>
io::Result<T> fd_or(io::Result<io::FileDesc> r) {
  if (r.is_err()) return Err(std::move(r).error());
  return T(std::move(r).value());
}

io::Result<TcpStream> connect_one(const SocketAddr& addr) {
  auto s = detail::new_socket_for(addr, sys::TYPE_STREAM);
  if (s.is_err()) return Err(std::move(s).error());
  if (auto r = detail::connect_inet(s.value().raw(), addr); r.is_err())
    return Err(std::move(r).error());
  return TcpStream(std::move(s).value());
}

io::Result<TcpListener> bind_one(const SocketAddr& addr) {
  auto s = detail::new_socket_for(addr, sys::TYPE_STREAM);
  if (s.is_err()) return Err(std::move(s).error());
  const int fd = s.value().raw();
  if (auto r = detail::setsockopt_int(fd, sys::LEVEL_SOCKET, sys::OPT_REUSEADDR, 1); r.is_err())
    return Err(std::move(r).error());
  if (sys::bind(fd, addr.as_raw(), addr.raw_len()) == -1 || sys::listen(fd, 128) == -1)
    return Err(Error::last_os_error());
  return TcpListener(std::move(s).value());
}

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

io::Result<TcpStream> TcpStream::connect_timeout(const SocketAddr& addr, Duration timeout) {
  auto s = detail::new_socket_for(addr, sys::TYPE_STREAM);
  if (s.is_err()) return Err(std::move(s).error());
  if (auto r = detail::connect_timeout(s.value().raw(), addr, timeout); r.is_err())
    return Err(std::move(r).error());
  return TcpStream(std::move(s).value());
}

io::Result<SocketAddr> TcpStream::peer_addr() const {
  return detail::peer_addr(fd_.raw());
}
io::Result<SocketAddr> TcpStream::local_addr() const {
  return detail::local_addr(fd_.raw());
}
io::Result<void> TcpStream::shutdown(Shutdown how) const {
  return detail::shutdown(fd_.raw(), how);
}
io::Result<TcpStream> TcpStream::try_clone() const {
  return fd_or<TcpStream>(fd_.duplicate());
}
io::Result<void> TcpStream::set_read_timeout(std::optional<Duration> t) const {
  return detail::set_timeout(fd_.raw(), t, sys::OPT_RCVTIMEO);
}
io::Result<void> TcpStream::set_write_timeout(std::optional<Duration> t) const {
  return detail::set_timeout(fd_.raw(), t, sys::OPT_SNDTIMEO);
}
io::Result<std::optional<Duration>> TcpStream::read_timeout() const {
  return detail::timeout(fd_.raw(), sys::OPT_RCVTIMEO);
}
io::Result<std::optional<Duration>> TcpStream::write_timeout() const {
  return detail::timeout(fd_.raw(), sys::OPT_SNDTIMEO);
}
io::Result<usize> TcpStream::peek(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.raw(), buf, sys::RECV_PEEK);
}
io::Result<void> TcpStream::set_nodelay(bool on) const {
  return detail::setsockopt_int(fd_.raw(), sys::LEVEL_TCP, sys::OPT_TCP_NODELAY, on);
}
io::Result<bool> TcpStream::nodelay() const {
  return detail::getsockopt_int(fd_.raw(), sys::LEVEL_TCP, sys::OPT_TCP_NODELAY).map([](int v) {
    return v != 0;
  });
}
io::Result<void> TcpStream::set_ttl(std::uint32_t ttl) const {
  return detail::setsockopt_int(fd_.raw(), sys::LEVEL_IP, sys::OPT_IP_TTL, static_cast<int>(ttl));
}
io::Result<std::uint32_t> TcpStream::ttl() const {
  return detail::getsockopt_int(fd_.raw(), sys::LEVEL_IP, sys::OPT_IP_TTL).map([](int v) {
    return static_cast<std::uint32_t>(v);
  });
}
io::Result<std::optional<io::Error>> TcpStream::take_error() const {
  return detail::take_error(fd_.raw());
}
io::Result<void> TcpStream::set_nonblocking(bool on) const {
  return detail::set_nonblocking(fd_.raw(), on);
}

io::Result<usize> TcpStream::read(std::span<std::uint8_t> buf) {
  return detail::recv_with_flags(fd_.raw(), buf, 0);
}
io::Result<usize> TcpStream::read_vectored(std::span<io::IoSliceMut> bufs) {
  return fd_.read_vectored(bufs);
}
io::Result<usize> TcpStream::write(std::span<const std::uint8_t> buf) {
  return detail::send(fd_.raw(), buf);
}
io::Result<usize> TcpStream::write_vectored(std::span<const io::IoSlice> bufs) {
  return detail::send_vectored(fd_.raw(), bufs);
}

fmt::Result TcpStream::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("TcpStream");
  auto local = local_addr();
  if (local.is_ok()) d.field("addr", local.value());
  auto peer = peer_addr();
  if (peer.is_ok()) d.field("peer", peer.value());
  return d.field("fd", fd_.raw()).finish();
}

std::optional<io::Result<TcpStream>> Incoming::next() {
  auto r = listener_->accept();
  if (r.is_err()) return io::Result<TcpStream>(Err(std::move(r).error()));
  return io::Result<TcpStream>(std::move(r.value().first));
}

io::Result<TcpStream> Incoming::Iterator::operator*() {
  return std::move(*in_->next());
}

fmt::Result Incoming::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Incoming").field("listener", *listener_).finish();
}

io::Result<TcpListener> TcpListener::bind_any(std::span<const SocketAddr> addrs) {
  return each<TcpListener>(addrs, bind_one);
}

io::Result<SocketAddr> TcpListener::local_addr() const {
  return detail::local_addr(fd_.raw());
}
io::Result<TcpListener> TcpListener::try_clone() const {
  return fd_or<TcpListener>(fd_.duplicate());
}

io::Result<std::pair<TcpStream, SocketAddr>> TcpListener::accept() const {
  detail::AddrStorage s{};
  std::uint32_t len;
  int fd;
  do {
    len = detail::ADDR_STORAGE;
    fd = tavo::sys::macos::accept(fd_.raw(), &s, &len);
  } while (fd == -1 && errno == sys::ERR_INTR);
  if (fd == -1) return Err(Error::last_os_error());
  io::FileDesc owned(fd);
  auto addr = detail::sockaddr_to_addr(&s, len);
  if (addr.is_err()) return Err(std::move(addr).error());
  return std::pair<TcpStream, SocketAddr>(TcpStream(std::move(owned)), addr.value());
}

io::Result<void> TcpListener::set_ttl(std::uint32_t ttl) const {
  return detail::setsockopt_int(fd_.raw(), sys::LEVEL_IP, sys::OPT_IP_TTL, static_cast<int>(ttl));
}
io::Result<std::uint32_t> TcpListener::ttl() const {
  return detail::getsockopt_int(fd_.raw(), sys::LEVEL_IP, sys::OPT_IP_TTL).map([](int v) {
    return static_cast<std::uint32_t>(v);
  });
}
io::Result<void> TcpListener::set_only_v6(bool on) const {
  return detail::setsockopt_int(fd_.raw(), sys::LEVEL_IPV6, sys::OPT_IPV6_V6ONLY, on);
}
io::Result<bool> TcpListener::only_v6() const {
  return detail::getsockopt_int(fd_.raw(), sys::LEVEL_IPV6, sys::OPT_IPV6_V6ONLY).map([](int v) {
    return v != 0;
  });
}
io::Result<std::optional<io::Error>> TcpListener::take_error() const {
  return detail::take_error(fd_.raw());
}
io::Result<void> TcpListener::set_nonblocking(bool on) const {
  return detail::set_nonblocking(fd_.raw(), on);
}

fmt::Result TcpListener::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("TcpListener");
  auto local = local_addr();
  if (local.is_ok()) d.field("addr", local.value());
  return d.field("fd", fd_.raw()).finish();
}

} // namespace tavo::net
