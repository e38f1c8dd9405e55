// layer: std
/// \file
/// \brief The option calls every socket type shares, written once: each type derives from
/// `SocketOptions` with the groups it has (every socket: non-blocking mode and the pending error;
/// streams and datagram sockets: time-outs; TCP and UDP sockets: the IP time-to-live), and the
/// calls work on its descriptor (`as_raw_fd()`).
#pragma once

#include <cstdint>
#include <optional>

#include <tavo/config.hpp>
#include <tavo/io/error.hpp>
#include <tavo/time/duration.hpp>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::net::detail {

/// The calls behind SocketOptions, on a descriptor.
TAVO_API io::Result<void> socket_set_nonblocking(int fd, bool on);
TAVO_API io::Result<std::optional<io::Error>> socket_take_error(int fd);
TAVO_API io::Result<void> socket_set_timeout(int fd, std::optional<time::Duration> timeout,
                                             bool write);
TAVO_API io::Result<std::optional<time::Duration>> socket_timeout(int fd, bool write);
TAVO_API io::Result<void> socket_set_ttl(int fd, std::uint32_t ttl);
TAVO_API io::Result<std::uint32_t> socket_ttl(int fd);

/// The option groups beyond non-blocking mode and the pending error.
inline constexpr unsigned TIMEOUTS = 1;
inline constexpr unsigned TTL = 2;

/// The shared option members of socket type D.
template <class D, unsigned GROUPS>
class SocketOptions {
 public:
  /// Sets or clears `O_NONBLOCK`: calls that would wait (reads, writes, `accept`) fail with
  /// `WouldBlock` instead.
  io::Result<void> set_nonblocking(bool nonblocking) const {
    return socket_set_nonblocking(fd(), nonblocking);
  }
  /// The pending socket error (`SO_ERROR`), cleared by reading it.
  io::Result<std::optional<io::Error>> take_error() const { return socket_take_error(fd()); }

  /// How long a read or receive waits; none disables the time-out. A zero duration is
  /// `InvalidInput` "cannot set a 0 duration timeout"; below 1 µs becomes 1 µs; seconds beyond the
  /// system's range are clamped. The system may round what it stores (Linux keeps scheduler
  /// ticks), so a time-out may read back larger.
  io::Result<void> set_read_timeout(std::optional<time::Duration> timeout) const
      requires((GROUPS & TIMEOUTS) != 0) {
    return socket_set_timeout(fd(), timeout, false);
  }
  /// The same for writes and sends.
  io::Result<void> set_write_timeout(std::optional<time::Duration> timeout) const
      requires((GROUPS & TIMEOUTS) != 0) {
    return socket_set_timeout(fd(), timeout, true);
  }
  /// The read time-out, or none.
  io::Result<std::optional<time::Duration>> read_timeout() const
      requires((GROUPS & TIMEOUTS) != 0) {
    return socket_timeout(fd(), false);
  }
  /// The write time-out, or none.
  io::Result<std::optional<time::Duration>> write_timeout() const
      requires((GROUPS & TIMEOUTS) != 0) {
    return socket_timeout(fd(), true);
  }

  /// Sets the IP time-to-live of outgoing packets (a listener's: of its accepted connections').
  io::Result<void> set_ttl(std::uint32_t ttl) const requires((GROUPS & TTL) != 0) {
    return socket_set_ttl(fd(), ttl);
  }
  /// The IP time-to-live.
  io::Result<std::uint32_t> ttl() const requires((GROUPS & TTL) != 0) { return socket_ttl(fd()); }

 private:
  int fd() const noexcept { return static_cast<const D*>(this)->as_raw_fd(); }
};

} // namespace tavo::inline TAVO_ABI::net::detail
