// layer: std
/// \file
/// \brief TCP sockets: `TcpStream` (a connection) and `TcpListener` (accepts them).
///
/// Every socket is close-on-exec from creation and never raises `SIGPIPE` on a send to a closed
/// peer (`BrokenPipe` instead). Constructors take anything `to_socket_addrs` takes and try each
/// address in turn, returning the last error (`InvalidInput` "could not resolve to any
/// addresses" when there is none). Each read and write is one system call (`Interrupted` reaches
/// the caller; `accept` retries it). A socket is safe to share between threads; each operation
/// is one system call.
///
/// Example (examples/doc/net_tcp.cpp):
/// \include net_tcp.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/detail/incoming.hpp>
#include <tavo/detail/socket_options.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/iter.hpp>
#include <tavo/net/lookup.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net {

using time::Duration;

/// Which halves of a connection `shutdown` closes.
enum class Shutdown : std::uint8_t { Read, Write, Both };
/// The variant's name.
TAVO_API fmt::Result fmt_debug(Shutdown s, fmt::Formatter& f);

namespace detail {
// InvalidInput "could not resolve to any addresses".
TAVO_API io::Error no_addresses();
} // namespace detail

/// A TCP connection; a reader and a writer. Move-only; a moved-from stream holds no socket.
class TAVO_API TcpStream final
    : public io::Read,
      public io::Write,
      public detail::SocketOptions<TcpStream, detail::TIMEOUTS | detail::TTL> {
 public:
  /// Connects to the first address (of those `addr` gives) that accepts; the last error otherwise.
  template <ToSocketAddrs A>
  static io::Result<TcpStream> connect(const A& addr) {
    auto addrs = TAVO_TRY(to_socket_addrs(addr));
    return connect_any(std::span<const SocketAddr>(addrs.data(), addrs.len()));
  }
  /// Connects to each address in turn; `InvalidInput` "could not resolve to any addresses" for
  /// none.
  static io::Result<TcpStream> connect_any(std::span<const SocketAddr> addrs);
  /// Connects to `addr`, giving up with `TimedOut` "connection timed out" once `timeout` has
  /// passed; a zero timeout is `InvalidInput` "cannot set a 0 duration timeout" unless the
  /// connection is made at once.
  static io::Result<TcpStream> connect_timeout(const SocketAddr& addr, Duration timeout);

  /// Takes ownership of a connected stream socket.
  explicit TcpStream(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  TcpStream(TcpStream&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  TcpStream& operator=(TcpStream&&) noexcept = default;

  /// The address of the other end.
  io::Result<SocketAddr> peer_addr() const;
  /// The address of this end.
  io::Result<SocketAddr> local_addr() const;
  /// Closes the given halves of the connection (the peer reads the end of the stream).
  io::Result<void> shutdown(Shutdown how) const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<TcpStream> try_clone() const;

  /// Reads without taking the bytes from the stream.
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;
  /// Sets `TCP_NODELAY` (sends are not held back to join small writes).
  io::Result<void> set_nodelay(bool nodelay) const;
  /// Whether `TCP_NODELAY` is set.
  io::Result<bool> nodelay() const;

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
  /// The descriptor, taken out.
  io::FileDesc into_fd() && noexcept { return std::move(fd_); }

  /// `TcpStream { addr: <local>, peer: <peer>, fd: 3 }`, each address only when it can be read.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

class TcpListener;

/// The endless sequence of accepted connections: every item is the result of `accept()`. The
/// listener must outlive it.
using Incoming = detail::Incoming<TcpListener, TcpStream>;

/// A listening TCP socket. Move-only; a moved-from listener holds no socket.
class TAVO_API TcpListener : public detail::SocketOptions<TcpListener, detail::TTL> {
 public:
  /// Binds (with `SO_REUSEADDR`) and listens with a backlog of 128, on the first address (of those
  /// `addr` gives) that works; port 0 picks a free port (see `local_addr`).
  template <ToSocketAddrs A>
  static io::Result<TcpListener> bind(const A& addr) {
    auto addrs = TAVO_TRY(to_socket_addrs(addr));
    return bind_any(std::span<const SocketAddr>(addrs.data(), addrs.len()));
  }
  /// Binds to each address in turn; `InvalidInput` "could not resolve to any addresses" for none.
  static io::Result<TcpListener> bind_any(std::span<const SocketAddr> addrs);

  /// Takes ownership of a listening socket.
  explicit TcpListener(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  /// Takes over the socket.
  TcpListener(TcpListener&&) noexcept = default;
  /// Closes this socket and takes over the other's.
  TcpListener& operator=(TcpListener&&) noexcept = default;

  /// The address it listens on.
  io::Result<SocketAddr> local_addr() const;
  /// Another handle to the same socket, close-on-exec.
  io::Result<TcpListener> try_clone() const;
  /// Waits for the next connection: it and its peer's address; retried after `EINTR`.
  io::Result<std::pair<TcpStream, SocketAddr>> accept() const;
  /// The endless sequence of accepted connections.
  Incoming incoming() const noexcept { return Incoming(*this); }

  /// Sets `IPV6_V6ONLY` (an IPv6 socket then takes no IPv4 connections).
  io::Result<void> set_only_v6(bool only_v6) const;
  /// Whether `IPV6_V6ONLY` is set.
  io::Result<bool> only_v6() const;

  /// The socket's descriptor.
  const io::FileDesc& as_fd() const noexcept { return fd_; }
  /// The descriptor number.
  int as_raw_fd() const noexcept { return fd_.as_raw_fd(); }

  /// `TcpListener { addr: <local>, fd: 3 }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net
