// layer: std
/// \file
/// \brief Local (Unix-domain) sockets, addressed by file-system path: `UnixStream`,
/// `UnixListener`, `UnixDatagram`, their `SocketAddr`, and the peer's credentials (`UCred`).
///
/// They live in `tavo::net::local`, beside the IP socket types of `tavo::net`, because their
/// `SocketAddr` and `Incoming` share those types' names. Every socket is close-on-exec from
/// creation; sends never raise `SIGPIPE`. A path with a NUL byte is `InvalidInput` "paths may not
/// contain interior null bytes"; one too long for the address record `InvalidInput` "path must be
/// shorter than SUN_LEN". Time-outs behave as `TcpStream`'s.
///
/// Example (examples/doc/net_local.cpp):
/// \include net_local.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/detail/incoming.hpp>
#include <tavo/detail/socket_options.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/iter.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/path.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net::local {

using path::Path;
using time::Duration;

/// A local socket address: the system's `sockaddr_un` and the length that goes with it. Unnamed (no
/// path, or a path starting with a zero byte) or a path name; a copyable value.
class TAVO_API SocketAddr {
 public:
  /// An unnamed address.
  SocketAddr() noexcept;
  /// The record of a path: `InvalidInput` "paths may not contain interior null bytes", or
  /// `InvalidInput` "path must be shorter than SUN_LEN" when it does not fit with its NUL.
  static io::Result<SocketAddr> from_path(Path path);
  /// What the system returned: a length of 0 is unnamed; the length is bounded by the record; a
  /// family other than `AF_UNIX` is `InvalidInput` "file descriptor did not correspond to a Unix
  /// socket".
  static io::Result<SocketAddr> from_parts(const void* addr, std::uint32_t len);

  /// Whether it has no path.
  bool is_unnamed() const noexcept { return !as_pathname().has_value(); }
  /// The path (up to its first NUL), or none for an unnamed address. It points into this address.
  std::optional<Path> as_pathname() const noexcept;

  /// The record as the socket calls take it.
  const void* as_raw() const noexcept { return addr_; }
  /// Its length.
  std::uint32_t raw_len() const noexcept { return len_; }

  /// `(unnamed)`, or the path's Debug form followed by ` (pathname)`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  // sockaddr_un: 110 bytes here, 106 on macOS; checked in the source.
  static constexpr usize STORAGE = 110;
  alignas(2) std::uint8_t addr_[STORAGE];
  std::uint32_t len_;
};

/// The peer's user and group, as `getpeereid` gives them.
struct UCred {
  /// The peer's effective user id.
  std::uint32_t uid;
  /// The peer's effective group id.
  std::uint32_t gid;
  /// The peer's process id: always none here (`getpeereid` gives none).
  std::optional<std::int32_t> pid;

  /// `UCred { uid: 501, gid: 20, pid: None }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("UCred").field("uid", uid).field("gid", gid).field("pid", pid).finish();
  }
};

/// A connected local stream socket; a reader and a writer. Move-only.
class TAVO_API UnixStream final
    : public io::Read,
      public io::Write,
      public ::tavo::net::detail::SocketOptions<UnixStream, ::tavo::net::detail::TIMEOUTS> {
 public:
  /// Connects to the socket at `path`, once: an interrupted connect returns `Interrupted`.
  static io::Result<UnixStream> connect(Path path);
  /// Two connected streams (`socketpair`).
  static io::Result<std::pair<UnixStream, UnixStream>> pair();

  /// Takes ownership of a connected socket.
  explicit UnixStream(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  UnixStream(UnixStream&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  UnixStream& operator=(UnixStream&&) noexcept = default;

  /// The address of this end.
  io::Result<SocketAddr> local_addr() const;
  /// The address of the other end.
  io::Result<SocketAddr> peer_addr() const;
  /// The other end's user and group.
  io::Result<UCred> peer_cred() const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<UnixStream> try_clone() const;
  /// Closes the given halves of the connection.
  io::Result<void> shutdown(Shutdown how) const;

  /// One `recv`; 0 once the peer has closed its side.
  io::Result<usize> read(std::span<std::uint8_t> buf) override;
  /// One `readv` into the slices, in order.
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  io::Result<usize> write(std::span<const std::uint8_t> buf) override;
  /// One `sendmsg` from the slices, in order.
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  /// Nothing is buffered here.
  io::Result<void> flush() override { return {}; }

  /// The socket's descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

  /// The Debug form. Shows `UnixStream { fd: 3, local: .., peer: .. }`, each address only when it
  /// can be read.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

class UnixListener;

/// The endless sequence of accepted connections of a `UnixListener`, which must outlive it.
using Incoming = ::tavo::net::detail::Incoming<UnixListener, UnixStream>;

/// A listening local socket. Move-only. Its socket file stays after it is closed: remove it to
/// bind the path again.
class TAVO_API UnixListener : public ::tavo::net::detail::SocketOptions<UnixListener, 0> {
 public:
  /// Binds to `path` (which must not exist yet), then listens with a backlog of 128.
  static io::Result<UnixListener> bind(Path path);

  /// Takes ownership of a listening socket.
  explicit UnixListener(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  UnixListener(UnixListener&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  UnixListener& operator=(UnixListener&&) noexcept = default;

  /// Waits for the next connection: it and its peer's address; retried after `EINTR`.
  io::Result<std::pair<UnixStream, SocketAddr>> accept() const;
  /// The endless sequence of accepted connections.
  Incoming incoming() const noexcept { return Incoming(*this); }
  /// The address it listens on.
  io::Result<SocketAddr> local_addr() const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<UnixListener> try_clone() const;

  /// The socket's descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

  /// The Debug form. Shows `UnixListener { fd: 3, local: .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

/// A local datagram socket. Move-only.
class TAVO_API UnixDatagram
    : public ::tavo::net::detail::SocketOptions<UnixDatagram, ::tavo::net::detail::TIMEOUTS> {
 public:
  /// A socket bound to `path` (which must not exist yet).
  static io::Result<UnixDatagram> bind(Path path);
  /// A socket with no address.
  static io::Result<UnixDatagram> unbound();
  /// Two connected sockets (`socketpair`).
  static io::Result<std::pair<UnixDatagram, UnixDatagram>> pair();

  /// Takes ownership of a datagram socket.
  explicit UnixDatagram(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  UnixDatagram(UnixDatagram&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  UnixDatagram& operator=(UnixDatagram&&) noexcept = default;

  /// Fixes the peer for `send`, `recv` and `peek`, once (an interrupted connect returns
  /// `Interrupted`).
  io::Result<void> connect(Path path) const;
  /// Sends one datagram to the socket at `path`.
  io::Result<usize> send_to(std::span<const std::uint8_t> buf, Path path) const;
  /// Receives one datagram and its sender's address; a datagram longer than `buf` is cut.
  io::Result<std::pair<usize, SocketAddr>> recv_from(std::span<std::uint8_t> buf) const;
  /// As `recv_from`, leaving the datagram queued.
  io::Result<std::pair<usize, SocketAddr>> peek_from(std::span<std::uint8_t> buf) const;
  /// Sends one datagram to the connected peer.
  io::Result<usize> send(std::span<const std::uint8_t> buf) const;
  /// Receives one datagram from the connected peer.
  io::Result<usize> recv(std::span<std::uint8_t> buf) const;
  /// As `recv`, leaving the datagram queued.
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;

  /// The address of this socket.
  io::Result<SocketAddr> local_addr() const;
  /// The connected peer's address.
  io::Result<SocketAddr> peer_addr() const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<UnixDatagram> try_clone() const;
  /// Closes the given halves.
  io::Result<void> shutdown(Shutdown how) const;

  /// The socket's descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

  /// The Debug form. Shows `UnixDatagram { fd: 3, local: .., peer: .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net::local
