// The socket machinery shared by every socket type: creation, the send and receive calls,
// connecting (with and without a time limit), options, time-outs and address conversion.
#include "std/net/socket.hpp"

#include <climits>
#include <cstring>

#include <tavo/io/cvt.hpp>
#include <tavo/time.hpp>

#include "sys/macos/socket.hpp"
#include "sys/unix/net.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::net::detail {

namespace sys = tavo::sys::unix;
namespace mac = tavo::sys::macos;
using io::Error;
using io::ErrorKind;

namespace {
// A failing return becomes an error in io::cvt first, so the value cast here is not negative and
// cannot turn into a huge byte count.
io::Result<usize> count(isize r) {
  return static_cast<usize>(TAVO_TRY(io::cvt(r)));
}
io::Result<void> check(int r) {
  TAVO_TRY(io::cvt(r));
  return {};
}
// The cap is applied in usize, before the narrowing, so a very large n cannot wrap to a small or
// negative int. A list longer than max_iov() is sent only in part, and the byte count returned
// tells the caller how far it got.
int clamp_iov(usize n) {
  return static_cast<int>(n < io::FileDesc::max_iov() ? n : io::FileDesc::max_iov());
}
} // namespace

io::Result<io::FileDesc> new_socket(int family, int type) {
  const int fd = TAVO_TRY(io::cvt(mac::socket(family, type)));
  return io::FileDesc(fd);
}

// The socket's family has to match the address it will later be connected or bound to, so it is
// taken from that address.
io::Result<io::FileDesc> new_socket_for(const SocketAddr& addr, int type) {
  return new_socket(addr.is_ipv4() ? sys::FAMILY_INET : sys::FAMILY_INET6, type);
}

io::Result<std::pair<io::FileDesc, io::FileDesc>> new_pair(int family, int type) {
  int fds[2];
  TAVO_TRY(io::cvt(mac::socketpair(family, type, fds)));
  return std::pair<io::FileDesc, io::FileDesc>(io::FileDesc(fds[0]), io::FileDesc(fds[1]));
}

// The flags go through unchanged: TcpStream::read passes 0 and TcpStream::peek passes RECV_PEEK.
io::Result<usize> recv_with_flags(int fd, std::span<std::uint8_t> buf, int flags) {
  return count(sys::recv(fd, buf.data(), buf.size(), flags));
}

io::Result<usize> send(int fd, std::span<const std::uint8_t> buf) {
  return count(mac::send(fd, buf.data(), buf.size(), 0));
}

io::Result<usize> send_vectored(int fd, std::span<const io::IoSlice> bufs) {
  return count(mac::send_vectored(fd, bufs.data(), clamp_iov(bufs.size())));
}

io::Result<usize> send_to(int fd, std::span<const std::uint8_t> buf, const void* addr,
                          std::uint32_t len) {
  return count(mac::sendto(fd, buf.data(), buf.size(), 0, addr, len));
}

namespace {
// After a wait that returned events: the pending error decides.
io::Result<void> connect_outcome(int fd, bool hangup) {
  // Reading the pending error also clears it in the system, so it is fetched once and kept. A
  // failure of the query itself leaves through TAVO_TRY.
  auto e = TAVO_TRY(take_error(fd));
  if (e.has_value()) return Err(std::move(*e));
  // A hangup without a pending error still means there is no connection; without this test it
  // would be reported as success.
  if (hangup) return Err(Error(ErrorKind::Other, "no error set after POLLHUP"));
  return {};
}
} // namespace

io::Result<void> connect_inet(int fd, const SocketAddr& addr) {
  if (sys::connect(fd, addr.as_raw(), addr.raw_len()) == 0) return {};
  if (errno != sys::ERR_INTR) return Err(Error::last_os_error());
  for (;;) {
    bool hangup = false;
    // The -1 waits without a limit. An interrupted wait starts over, but connect itself is not
    // called again.
    const int r = sys::poll_out(fd, -1, &hangup);
    if (r == -1) {
      if (errno == sys::ERR_INTR) continue;
      return Err(Error::last_os_error());
    }
    if (r > 0) return connect_outcome(fd, hangup);
  }
}

// Connects with a time limit by starting the connect in non-blocking mode, putting the socket back
// in blocking mode, and then polling until it becomes writable or the time is used up.
io::Result<void> connect_timeout(int fd, const SocketAddr& addr, Duration timeout) {
  TAVO_TRY(check(sys::set_nonblocking_ioctl(fd, true)));
  const int r = sys::connect(fd, addr.as_raw(), addr.raw_len());
  // The ioctl on the next line may overwrite errno, so the connect's own code is saved first.
  const int connect_errno = errno;
  // Blocking mode is restored before the result is looked at, so the returns below need not undo
  // it.
  TAVO_TRY(check(sys::set_nonblocking_ioctl(fd, false)));
  if (r == 0) return {};
  if (connect_errno != sys::ERR_INPROGRESS) return Err(Error::from_raw_os_error(connect_errno));
  // This test comes after the connect, so an immediate success or an immediate failure is reported
  // even when the timeout is zero.
  if (timeout.is_zero())
    return Err(Error(ErrorKind::InvalidInput, "cannot set a 0 duration timeout"));
  const auto start = time::Instant::now();
  for (;;) {
    // The remaining time is computed afresh in each round from one fixed start, so interrupted
    // waits do not stretch the limit.
    const Duration elapsed = start.elapsed();
    if (elapsed >= timeout) return Err(Error(ErrorKind::TimedOut, "connection timed out"));
    const Duration remaining = timeout - elapsed;
    std::uint64_t ms;
    // Whole seconds and the leftover nanoseconds are joined as milliseconds: 2 s and 500,000,000
    // ns give 2000 + 500 = 2500. On overflow the largest value stands in and is cut down below.
    if (__builtin_mul_overflow(remaining.as_secs(), std::uint64_t(1000), &ms) ||
        __builtin_add_overflow(ms, std::uint64_t(remaining.subsec_nanos() / 1'000'000), &ms))
      ms = UINT64_MAX;
    // A remainder under a millisecond, say 400 µs, truncates to 0, and a poll of 0 returns at
    // once, so the loop would spin until the deadline.
    if (ms == 0) ms = 1;
    // poll takes its limit as an int. A longer timeout is waited out in several rounds: a poll
    // that ends with 0 falls through to the elapsed test at the top.
    if (ms > INT_MAX) ms = INT_MAX;
    bool hangup = false;
    const int p = sys::poll_out(fd, static_cast<int>(ms), &hangup);
    if (p == -1) {
      if (errno == sys::ERR_INTR) continue;
      return Err(Error::last_os_error());
    }
    // Any events, POLLHUP or not, may come with a failed connection: SO_ERROR says which.
    if (p > 0) return connect_outcome(fd, hangup);
  }
}

io::Result<void> setsockopt_int(int fd, int level, int name, int value) {
  return check(sys::setsockopt(fd, level, name, &value, sizeof value));
}

io::Result<int> getsockopt_int(int fd, int level, int name) {
  int value = 0;
  std::uint32_t len = sizeof value;
  TAVO_TRY(io::cvt(sys::getsockopt(fd, level, name, &value, &len)));
  TAVO_ASSERT_EQ(len, std::uint32_t(sizeof value));
  return value;
}

// An empty timeout sends a zero timeval, which the system reads as "no limit". That is why an
// explicit zero duration is refused instead of silently removing the limit.
io::Result<void> set_timeout(int fd, std::optional<Duration> timeout, int option) {
  sys::TimeVal t{0, 0};
  if (timeout) {
    if (timeout->is_zero())
      return Err(Error(ErrorKind::InvalidInput, "cannot set a 0 duration timeout"));
    const std::uint64_t secs = timeout->as_secs();
    // The seconds field is signed, so larger counts are held at INT64_MAX rather than becoming
    // negative.
    t.sec = secs > std::uint64_t(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(secs);
    t.usec = timeout->subsec_nanos() / 1000;
    // A duration such as 500 ns divides down to 0 µs and would switch the limit off, so it is
    // raised to the smallest one that can be expressed.
    if (t.sec == 0 && t.usec == 0) t.usec = 1;
  }
  const timeval tv = sys::to_timeval(t);
  return check(sys::setsockopt(fd, sys::LEVEL_SOCKET, option, &tv, sizeof tv));
}

io::Result<std::optional<Duration>> timeout(int fd, int option) {
  timeval tv{};
  std::uint32_t len = sizeof tv;
  TAVO_TRY(io::cvt(sys::getsockopt(fd, sys::LEVEL_SOCKET, option, &tv, &len)));
  TAVO_ASSERT_EQ(len, std::uint32_t(sizeof tv));
  const sys::TimeVal t = sys::from_timeval(tv);
  // The reverse of set_timeout: a zero record means that no limit is set, so it becomes an empty
  // optional and not a zero Duration.
  if (t.sec == 0 && t.usec == 0) return std::optional<Duration>();
  return std::optional<Duration>(
      Duration::make(static_cast<std::uint64_t>(t.sec), static_cast<std::uint32_t>(t.usec) * 1000));
}

io::Result<void> set_nonblocking(int fd, bool on) {
  return check(sys::set_nonblocking_ioctl(fd, on));
}

// There are two levels of result: the outer error means the query failed, while the inner optional
// holds the socket's own pending error, or nothing when the code is 0.
io::Result<std::optional<io::Error>> take_error(int fd) {
  auto v = TAVO_TRY(getsockopt_int(fd, sys::LEVEL_SOCKET, sys::OPT_ERROR));
  if (v == 0) return std::optional<io::Error>();
  return std::optional<io::Error>(Error::from_raw_os_error(v));
}

io::Result<void> socket_set_nonblocking(int fd, bool on) {
  return set_nonblocking(fd, on);
}
io::Result<std::optional<io::Error>> socket_take_error(int fd) {
  return take_error(fd);
}
// The flag picks the direction: true limits sending, false receiving.
io::Result<void> socket_set_timeout(int fd, std::optional<Duration> timeout, bool write) {
  return set_timeout(fd, timeout, write ? sys::OPT_SNDTIMEO : sys::OPT_RCVTIMEO);
}
io::Result<std::optional<Duration>> socket_timeout(int fd, bool write) {
  return timeout(fd, write ? sys::OPT_SNDTIMEO : sys::OPT_RCVTIMEO);
}
io::Result<void> socket_set_ttl(int fd, std::uint32_t ttl) {
  return setsockopt_int(fd, sys::LEVEL_IP, sys::OPT_IP_TTL, static_cast<int>(ttl));
}
io::Result<std::uint32_t> socket_ttl(int fd) {
  return getsockopt_int(fd, sys::LEVEL_IP, sys::OPT_IP_TTL).map([](int v) {
    return static_cast<std::uint32_t>(v);
  });
}

io::Result<void> shutdown(int fd, Shutdown how) {
  const int h = how == Shutdown::Read    ? sys::SHUTDOWN_READ
                : how == Shutdown::Write ? sys::SHUTDOWN_WRITE
                                         : sys::SHUTDOWN_BOTH;
  return check(sys::shutdown(fd, h));
}

io::Result<SocketAddr> local_addr(int fd) {
  AddrStorage s{};
  // len goes in as the room available and comes back as the size of the record, which
  // sockaddr_to_addr checks.
  std::uint32_t len = ADDR_STORAGE;
  TAVO_TRY(io::cvt(sys::getsockname(fd, &s, &len)));
  return sockaddr_to_addr(&s, len);
}

io::Result<SocketAddr> peer_addr(int fd) {
  AddrStorage s{};
  std::uint32_t len = ADDR_STORAGE;
  TAVO_TRY(io::cvt(sys::getpeername(fd, &s, &len)));
  return sockaddr_to_addr(&s, len);
}

// The length is tested before from_raw because from_raw copies a full record whatever len says. A
// short record of a known family panics, while an unknown family is an ordinary error.
io::Result<SocketAddr> sockaddr_to_addr(const void* storage, std::uint32_t len) {
  const int family = sys::family_of(storage);
  if (family == sys::FAMILY_INET) {
    if (len < SocketAddrV4::raw_len())
      panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in>()",
                       TAVO_HERE());
    return SocketAddr(SocketAddrV4::from_raw(storage));
  }
  if (family == sys::FAMILY_INET6) {
    if (len < SocketAddrV6::raw_len())
      panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in6>()",
                       TAVO_HERE());
    return SocketAddr(SocketAddrV6::from_raw(storage));
  }
  return Err(Error(ErrorKind::InvalidInput, "invalid argument"));
}

} // namespace tavo::net::detail
