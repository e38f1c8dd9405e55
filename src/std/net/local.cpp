// Local sockets: addresses from paths and from the kernel, and the stream, listener and datagram
// sockets over the shared socket machinery.
#include <algorithm>
#include <cstring>

#include <tavo/net/local.hpp>

#include "std/net/socket.hpp"
#include "sys/macos/socket.hpp"
#include "sys/unix/net.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::net::local {

namespace sys = tavo::sys::unix;
using io::Error;
using io::ErrorKind;

static_assert(sys::SOCKADDR_UN_SIZE <= 110, "SocketAddr's storage holds a sockaddr_un");
// The bytes before sun_path. An address whose length is no more than this has no path, which is
// how an unnamed socket is represented here.
static constexpr std::uint32_t OFFSET = static_cast<std::uint32_t>(sys::SUN_PATH_OFFSET);

// Builds the unnamed address: zeroed storage, the AF_UNIX header, and a length that ends where the
// path would begin. Both factories start from it and rely on the zeroed bytes.
SocketAddr::SocketAddr() noexcept : addr_{}, len_(OFFSET) {
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::memcpy(addr_, &un, OFFSET);
}

io::Result<SocketAddr> SocketAddr::from_path(Path path) {
  const auto bytes = path.as_bytes();
  SocketAddr a;
  // The kernel reads the path as a C string, so a NUL inside it would silently name a different,
  // shorter path.
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr)
    return Err(Error(ErrorKind::InvalidInput, "paths may not contain interior null bytes"));
  // Equality is refused too, which keeps one byte for the terminating NUL.
  if (bytes.size() >= sys::SUN_PATH_SIZE)
    return Err(Error(ErrorKind::InvalidInput, "path must be shorter than SUN_LEN"));
  // The record was zeroed, so the path's NUL is already there.
  std::memcpy(a.addr_ + OFFSET, bytes.data(), bytes.size());
  // The length counts the NUL: "/tmp/sock" has 9 bytes and gives OFFSET + 10. An empty path adds
  // nothing and so yields the unnamed address.
  a.len_ = OFFSET + static_cast<std::uint32_t>(bytes.size()) + (bytes.empty() ? 0 : 1);
  return a;
}

// Takes an address as the kernel filled it in. Length 0 means that no address was supplied, so the
// unnamed one is returned before addr is read.
io::Result<SocketAddr> SocketAddr::from_parts(const void* addr, std::uint32_t len) {
  SocketAddr a;
  if (len == 0) return a;
  // The kernel reports the length the address needs, which may exceed what it copied.
  const std::uint32_t kept = std::min<std::uint32_t>(len, sys::SOCKADDR_UN_SIZE);
  // The family is looked at only when the record is long enough to contain it. This is what
  // rejects a descriptor that belongs to another kind of socket, such as an IP one.
  if (kept >= sizeof(sa_family_t) + offsetof(sockaddr_un, sun_family) &&
      sys::family_of(addr) != sys::FAMILY_UNIX)
    return Err(
        Error(ErrorKind::InvalidInput, "file descriptor did not correspond to a Unix socket"));
  std::memcpy(a.addr_, addr, kept);
  a.len_ = kept;
  return a;
}

// Finds the path by its bytes rather than by the length alone. For "/tmp/sock" stored with its
// NUL, n is 10, the NUL is found at index 9 and the result has 9 bytes. Searching for the first
// NUL also cuts off zero padding that the reported length may include.
std::optional<Path> SocketAddr::as_pathname() const noexcept {
  if (len_ <= OFFSET) return std::nullopt;
  const std::uint8_t* path = addr_ + OFFSET;
  const usize n = len_ - OFFSET;
  // A path without its terminating NUL (bound by another program at full length) keeps its last
  // byte; an abstract or unnamed address starts with a zero byte.
  if (path[0] == 0) return std::nullopt;
  const void* nul = std::memchr(path, 0, n);
  const usize len =
      nul != nullptr ? static_cast<usize>(static_cast<const std::uint8_t*>(nul) - path) : n;
  return Path(ffi::OsStr::from_bytes(std::span<const std::uint8_t>(path, len)));
}

namespace {
// Outside the class, where the member of the same name does not hide Path's own.
fmt::Result debug_path(const Path& p, fmt::Formatter& f) {
  return fmt_debug(p, f);
}
} // namespace

fmt::Result SocketAddr::fmt_debug(fmt::Formatter& f) const {
  const auto p = as_pathname();
  if (!p) return f.write_str("(unnamed)");
  TAVO_TRY(debug_path(*p, f));
  return f.write_str(" (pathname)");
}

namespace {

// Shared by getsockname and getpeername, which have the same signature. len goes in as the room
// available and comes back as the size of the address, so it has to be set before the call.
io::Result<SocketAddr> addr_with(int fd, int (*query)(int, void*, std::uint32_t*)) {
  sockaddr_un storage{};
  std::uint32_t len = sizeof storage;
  TAVO_TRY(io::cvt(query(fd, &storage, &len)));
  return SocketAddr::from_parts(&storage, len);
}
io::Result<SocketAddr> local_of(int fd) {
  return addr_with(fd, sys::getsockname);
}
io::Result<SocketAddr> peer_of(int fd) {
  return addr_with(fd, sys::getpeername);
}

// Receives one datagram together with its sender's address. A sender that never bound its socket
// has no path and shows up as unnamed. The flags decide whether the datagram is taken off the
// queue or left there.
io::Result<std::pair<usize, SocketAddr>> recv_from_flags(int fd, std::span<std::uint8_t> buf,
                                                         int flags) {
  sockaddr_un storage{};
  std::uint32_t len = sizeof storage;
  const isize n =
      TAVO_TRY(io::cvt(sys::recvfrom(fd, buf.data(), buf.size(), flags, &storage, &len)));
  auto a = TAVO_TRY(SocketAddr::from_parts(&storage, len));
  return std::pair<usize, SocketAddr>(static_cast<usize>(n), std::move(a));
}

// Turns a descriptor result into a socket type: an error is passed through unchanged, and on
// success the new T takes over the descriptor.
template <class T>
io::Result<T> wrap(io::Result<io::FileDesc> r) {
  return T(TAVO_TRY(std::move(r)));
}

template <class T>
io::Result<std::pair<T, T>> wrap_pair(io::Result<std::pair<io::FileDesc, io::FileDesc>> r) {
  auto p = TAVO_TRY(std::move(r));
  return std::pair<T, T>(T(std::move(p.first)), T(std::move(p.second)));
}

io::Result<void> check(int r) {
  TAVO_TRY(io::cvt(r));
  return {};
}

// Adds addresses to a Debug record. A query that fails just leaves its field out, so an
// unconnected socket can still be printed.
template <class D>
void add_addrs(D& d, int fd, bool peer) {
  if (auto l = local_of(fd); l.is_ok()) d.field("local", l.value());
  if (peer)
    if (auto p = peer_of(fd); p.is_ok()) d.field("peer", p.value());
}

} // namespace

io::Result<UnixStream> UnixStream::connect(Path path) {
  // The path is checked before a socket is created, so a bad one fails without using up a
  // descriptor. The other functions that take a path keep this order.
  auto addr = TAVO_TRY(SocketAddr::from_path(path));
  auto s = TAVO_TRY(detail::new_socket(sys::FAMILY_UNIX, sys::TYPE_STREAM));
  TAVO_TRY(io::cvt(sys::connect(s.as_raw_fd(), addr.as_raw(), addr.raw_len())));
  return UnixStream(std::move(s));
}

io::Result<std::pair<UnixStream, UnixStream>> UnixStream::pair() {
  return wrap_pair<UnixStream>(detail::new_pair(sys::FAMILY_UNIX, sys::TYPE_STREAM));
}

io::Result<SocketAddr> UnixStream::local_addr() const {
  return local_of(fd_.as_raw_fd());
}
io::Result<SocketAddr> UnixStream::peer_addr() const {
  return peer_of(fd_.as_raw_fd());
}
io::Result<UCred> UnixStream::peer_cred() const {
  // The starting ids are overwritten on success and are not returned on failure. getpeereid
  // reports only the user and group, so the third field stays empty.
  UCred c{1, 1, std::nullopt};
  if (tavo::sys::macos::getpeereid(fd_.as_raw_fd(), &c.uid, &c.gid) != 0)
    return Err(Error::last_os_error());
  return c;
}
// The clone has a descriptor of its own but refers to the same socket, so data read through one is
// gone for the other.
io::Result<UnixStream> UnixStream::try_clone() const {
  return wrap<UnixStream>(fd_.duplicate());
}
io::Result<void> UnixStream::shutdown(Shutdown how) const {
  return detail::shutdown(fd_.as_raw_fd(), how);
}
io::Result<usize> UnixStream::read(std::span<std::uint8_t> buf) {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, 0);
}
io::Result<usize> UnixStream::read_vectored(std::span<io::IoSliceMut> bufs) {
  return fd_.read_vectored(bufs);
}
io::Result<usize> UnixStream::write(std::span<const std::uint8_t> buf) {
  // A larger buffer is cut to the limit and gives a short count, so the caller has to send the
  // rest, as the loop in io::Write::write_all does.
  return detail::send(fd_.as_raw_fd(), buf.size() > io::FileDesc::READ_LIMIT
                                           ? buf.first(io::FileDesc::READ_LIMIT)
                                           : buf);
}
io::Result<usize> UnixStream::write_vectored(std::span<const io::IoSlice> bufs) {
  return detail::send_vectored(fd_.as_raw_fd(), bufs);
}
fmt::Result UnixStream::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("UnixStream");
  d.field("fd", fd_.as_raw_fd());
  add_addrs(d, fd_.as_raw_fd(), true);
  return d.finish();
}

// Binding creates the socket file at the path and fails if something already exists there, so a
// file left by an earlier run has to be removed first. The socket must be bound before it listens,
// since clients find it by that path.
io::Result<UnixListener> UnixListener::bind(Path path) {
  auto addr = TAVO_TRY(SocketAddr::from_path(path));
  auto s = TAVO_TRY(detail::new_socket(sys::FAMILY_UNIX, sys::TYPE_STREAM));
  const int fd = s.as_raw_fd();
  TAVO_TRY(io::cvt(sys::bind(fd, addr.as_raw(), addr.raw_len())));
  // 128 is the backlog, the requested limit on connections waiting to be accepted.
  TAVO_TRY(io::cvt(sys::listen(fd, 128)));
  return UnixListener(std::move(s));
}

io::Result<std::pair<UnixStream, SocketAddr>> UnixListener::accept() const {
  sockaddr_un storage{};
  std::uint32_t len;
  const int fd = TAVO_TRY(io::cvt_r([&] {
    // accept overwrites len with the address size, so it is set inside the lambda to give a
    // repeated call the full room again.
    len = sizeof storage;
    return tavo::sys::macos::accept(fd_.as_raw_fd(), &storage, &len);
  }));
  // The raw descriptor gets its owner before the address is converted; otherwise the early return
  // on a bad address would leak it.
  io::FileDesc owned(fd);
  auto a = TAVO_TRY(SocketAddr::from_parts(&storage, len));
  return std::pair<UnixStream, SocketAddr>(UnixStream(std::move(owned)), std::move(a));
}
io::Result<SocketAddr> UnixListener::local_addr() const {
  return local_of(fd_.as_raw_fd());
}
io::Result<UnixListener> UnixListener::try_clone() const {
  return wrap<UnixListener>(fd_.duplicate());
}
fmt::Result UnixListener::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("UnixListener");
  d.field("fd", fd_.as_raw_fd());
  // A listening socket has no peer, so only the local address is asked for.
  add_addrs(d, fd_.as_raw_fd(), false);
  return d.finish();
}

io::Result<UnixDatagram> UnixDatagram::bind(Path path) {
  auto addr = TAVO_TRY(SocketAddr::from_path(path));
  auto s = TAVO_TRY(detail::new_socket(sys::FAMILY_UNIX, sys::TYPE_DGRAM));
  TAVO_TRY(io::cvt(sys::bind(s.as_raw_fd(), addr.as_raw(), addr.raw_len())));
  return UnixDatagram(std::move(s));
}
// Such a socket can send, but it has no path that a receiver could answer to.
io::Result<UnixDatagram> UnixDatagram::unbound() {
  return wrap<UnixDatagram>(detail::new_socket(sys::FAMILY_UNIX, sys::TYPE_DGRAM));
}
io::Result<std::pair<UnixDatagram, UnixDatagram>> UnixDatagram::pair() {
  return wrap_pair<UnixDatagram>(detail::new_pair(sys::FAMILY_UNIX, sys::TYPE_DGRAM));
}
// No handshake takes place: the kernel just records the default destination for send, and a later
// call replaces it. The object itself does not change, hence const.
io::Result<void> UnixDatagram::connect(Path path) const {
  auto addr = TAVO_TRY(SocketAddr::from_path(path));
  return check(sys::connect(fd_.as_raw_fd(), addr.as_raw(), addr.raw_len()));
}
// Names the destination for this one datagram, so no earlier connect is needed. The path is
// converted again on each call.
io::Result<usize> UnixDatagram::send_to(std::span<const std::uint8_t> buf, Path path) const {
  auto addr = TAVO_TRY(SocketAddr::from_path(path));
  return detail::send_to(fd_.as_raw_fd(), buf, addr.as_raw(), addr.raw_len());
}
// Takes the datagram off the queue. If it is longer than buf, the excess bytes are discarded and
// cannot be read by a later call.
io::Result<std::pair<usize, SocketAddr>>
UnixDatagram::recv_from(std::span<std::uint8_t> buf) const {
  return recv_from_flags(fd_.as_raw_fd(), buf, 0);
}
// The datagram stays queued, so the next receive returns the same one.
io::Result<std::pair<usize, SocketAddr>>
UnixDatagram::peek_from(std::span<std::uint8_t> buf) const {
  return recv_from_flags(fd_.as_raw_fd(), buf, sys::RECV_PEEK);
}
io::Result<usize> UnixDatagram::send(std::span<const std::uint8_t> buf) const {
  // Unlike the stream's write, the buffer is not cut to a limit here: a datagram is one message,
  // and a shortened one would arrive as a different message.
  return detail::send(fd_.as_raw_fd(), buf);
}
io::Result<usize> UnixDatagram::recv(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, 0);
}
io::Result<usize> UnixDatagram::peek(std::span<std::uint8_t> buf) const {
  return detail::recv_with_flags(fd_.as_raw_fd(), buf, sys::RECV_PEEK);
}
io::Result<SocketAddr> UnixDatagram::local_addr() const {
  return local_of(fd_.as_raw_fd());
}
io::Result<SocketAddr> UnixDatagram::peer_addr() const {
  return peer_of(fd_.as_raw_fd());
}
io::Result<UnixDatagram> UnixDatagram::try_clone() const {
  return wrap<UnixDatagram>(fd_.duplicate());
}
io::Result<void> UnixDatagram::shutdown(Shutdown how) const {
  return detail::shutdown(fd_.as_raw_fd(), how);
}
fmt::Result UnixDatagram::fmt_debug(fmt::Formatter& f) const {
  auto d = f.debug_struct("UnixDatagram");
  d.field("fd", fd_.as_raw_fd());
  // The peer is asked for even though the socket may be unconnected; in that case its field is
  // missing from the output.
  add_addrs(d, fd_.as_raw_fd(), true);
  return d.finish();
}

} // namespace tavo::net::local
