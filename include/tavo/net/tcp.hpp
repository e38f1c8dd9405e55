// layer: std
// TCP: TcpStream (a connected stream, an io::Read and io::Write) and TcpListener (bound, listening,
// accepting). Every socket is close-on-exec from creation and never raises SIGPIPE: a write to a
// closed peer fails with BrokenPipe. Connect and bind take any address-like input (ToSocketAddrs)
// and try its addresses in order; when all fail, the last failure is returned.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/traits.hpp>
#include <tavo/net/lookup.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net {

using time::Duration;

// Which halves of a connection shutdown closes.
enum class Shutdown : std::uint8_t { Read, Write, Both };
TAVO_API fmt::Result fmt_debug(Shutdown s, fmt::Formatter& f);

namespace detail {
// InvalidInput "could not resolve to any addresses".
TAVO_API io::Error no_addresses();
} // namespace detail

class TAVO_API TcpStream final : public io::Read, public io::Write {
 public:
  template <ToSocketAddrs A>
  static io::Result<TcpStream> connect(const A& addr) {
    auto addrs = to_socket_addrs(addr);
    if (addrs.is_err()) return Err(std::move(addrs).error_unchecked());
    return connect_any(
        std::span<const SocketAddr>(addrs.value_unchecked().data(), addrs.value_unchecked().len()));
  }
  // Each address in turn; InvalidInput "could not resolve to any addresses" for none.
  static io::Result<TcpStream> connect_any(std::span<const SocketAddr> addrs);
  // Gives up with TimedOut "connection timed out" once `timeout` has passed; a zero timeout is
  // InvalidInput "cannot set a 0 duration timeout" unless the connection is made at once.
  static io::Result<TcpStream> connect_timeout(const SocketAddr& addr, Duration timeout);

  // Takes ownership of a connected stream socket.
  explicit TcpStream(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  TcpStream(TcpStream&&) noexcept = default;
  TcpStream& operator=(TcpStream&&) noexcept = default;

  io::Result<SocketAddr> peer_addr() const;
  io::Result<SocketAddr> local_addr() const;
  io::Result<void> shutdown(Shutdown how) const;
  // Another handle to the same socket, close-on-exec.
  io::Result<TcpStream> try_clone() const;

  // None disables the time-out. A zero duration is InvalidInput "cannot set a 0 duration
  // timeout"; below 1 µs becomes 1 µs; seconds beyond the system's range are clamped. The system
  // may round what it stores (Linux keeps scheduler ticks), so a time-out may read back larger.
  io::Result<void> set_read_timeout(std::optional<Duration> timeout) const;
  io::Result<void> set_write_timeout(std::optional<Duration> timeout) const;
  io::Result<std::optional<Duration>> read_timeout() const;
  io::Result<std::optional<Duration>> write_timeout() const;

  // Reads without taking the bytes from the stream.
  io::Result<usize> peek(std::span<std::uint8_t> buf) const;
  io::Result<void> set_nodelay(bool nodelay) const;
  io::Result<bool> nodelay() const;
  io::Result<void> set_ttl(std::uint32_t ttl) const;
  io::Result<std::uint32_t> ttl() const;
  // The pending socket error (SO_ERROR), cleared by reading it.
  io::Result<std::optional<io::Error>> take_error() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;

  // One recv / send / readv / sendmsg each; flush does nothing.
  io::Result<usize> read(std::span<std::uint8_t> buf) override;
  io::Result<usize> read_vectored(std::span<io::IoSliceMut> bufs) override;
  bool is_read_vectored() const override { return true; }
  io::Initializer initializer() const override { return io::Initializer::nop(); }
  io::Result<usize> write(std::span<const std::uint8_t> buf) override;
  io::Result<usize> write_vectored(std::span<const io::IoSlice> bufs) override;
  bool is_write_vectored() const override { return true; }
  io::Result<void> flush() override { return {}; }

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }
  io::FileDesc into_inner() && noexcept { return std::move(fd_); }

  // TcpStream { addr: <local>, peer: <peer>, fd: 3 }, each address only when it can be read.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

class TcpListener;

// The endless sequence of accepted connections: every item is the result of accept().
class TAVO_API Incoming {
 public:
  explicit Incoming(const TcpListener& listener) noexcept : listener_(&listener) {}
  std::optional<io::Result<TcpStream>> next();

  // For range-for: the sequence never ends, and each dereference accepts one connection.
  class Iterator {
   public:
    explicit Iterator(Incoming* in) : in_(in) {}
    io::Result<TcpStream> operator*();
    Iterator& operator++() { return *this; }
    friend bool operator==(const Iterator&, std::nullptr_t) noexcept { return false; }

   private:
    Incoming* in_;
  };
  Iterator begin() { return Iterator(this); }
  std::nullptr_t end() const noexcept { return nullptr; }

  // Incoming { listener: TcpListener { .. } }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  const TcpListener* listener_;
};

class TAVO_API TcpListener {
 public:
  // SO_REUSEADDR, bind, listen with a backlog of 128; each address in turn.
  template <ToSocketAddrs A>
  static io::Result<TcpListener> bind(const A& addr) {
    auto addrs = to_socket_addrs(addr);
    if (addrs.is_err()) return Err(std::move(addrs).error_unchecked());
    return bind_any(
        std::span<const SocketAddr>(addrs.value_unchecked().data(), addrs.value_unchecked().len()));
  }
  static io::Result<TcpListener> bind_any(std::span<const SocketAddr> addrs);

  explicit TcpListener(io::FileDesc fd) noexcept : fd_(std::move(fd)) {}
  TcpListener(TcpListener&&) noexcept = default;
  TcpListener& operator=(TcpListener&&) noexcept = default;

  io::Result<SocketAddr> local_addr() const;
  io::Result<TcpListener> try_clone() const;
  // The next connection and its peer's address; retried after EINTR.
  io::Result<std::pair<TcpStream, SocketAddr>> accept() const;
  Incoming incoming() const noexcept { return Incoming(*this); }

  io::Result<void> set_ttl(std::uint32_t ttl) const;
  io::Result<std::uint32_t> ttl() const;
  io::Result<void> set_only_v6(bool only_v6) const;
  io::Result<bool> only_v6() const;
  io::Result<std::optional<io::Error>> take_error() const;
  io::Result<void> set_nonblocking(bool nonblocking) const;

  const io::FileDesc& as_inner() const noexcept { return fd_; }
  int as_raw_fd() const noexcept { return fd_.raw(); }

  // TcpListener { addr: <local>, fd: 3 }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  io::FileDesc fd_;
};

} // namespace tavo::net
