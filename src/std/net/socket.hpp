// The socket machinery shared by TCP, UDP and local sockets: creation (close-on-exec, no SIGPIPE),
// the send and receive calls, socket options with their size check, time-outs, non-blocking mode,
// the pending error, shutdown, and the conversion of the system's address records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/io/error.hpp>
#include <tavo/io/fd.hpp>
#include <tavo/io/slice.hpp>
#include <tavo/net/socket_addr.hpp>
#include <tavo/net/tcp.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::net::detail {

// socket(); close-on-exec and free of SIGPIPE from the start.
io::Result<io::FileDesc> new_socket(int family, int type);
io::Result<io::FileDesc> new_socket_for(const SocketAddr& addr, int type);
// socketpair(), likewise.
io::Result<std::pair<io::FileDesc, io::FileDesc>> new_pair(int family, int type);

io::Result<usize> recv_with_flags(int fd, std::span<std::uint8_t> buf, int flags);
io::Result<usize> send(int fd, std::span<const std::uint8_t> buf);
io::Result<usize> send_vectored(int fd, std::span<const io::IoSlice> bufs);
io::Result<usize> send_to(int fd, std::span<const std::uint8_t> buf, const void* addr,
                          std::uint32_t len);

// connect() on a blocking socket. An interrupted connect goes on in the background, so it is
// waited for (poll, then SO_ERROR) rather than retried, which fails on some systems.
io::Result<void> connect_inet(int fd, const SocketAddr& addr);
io::Result<void> connect_timeout(int fd, const SocketAddr& addr, Duration timeout);

// An integer option; a reply of another size is a broken invariant.
io::Result<void> setsockopt_int(int fd, int level, int name, int value);
io::Result<int> getsockopt_int(int fd, int level, int name);

io::Result<void> set_timeout(int fd, std::optional<Duration> timeout, int option);
io::Result<std::optional<Duration>> timeout(int fd, int option);
io::Result<void> set_nonblocking(int fd, bool on);
io::Result<std::optional<io::Error>> take_error(int fd);
io::Result<void> shutdown(int fd, Shutdown how);

// getsockname/getpeername into a 128-byte record, converted as sockaddr_to_addr does.
io::Result<SocketAddr> local_addr(int fd);
io::Result<SocketAddr> peer_addr(int fd);
// The address in a record from the system: V4 or V6 by its family, InvalidInput
// "invalid argument" for any other family.
io::Result<SocketAddr> sockaddr_to_addr(const void* storage, std::uint32_t len);

// Room for any address record the system returns.
inline constexpr std::uint32_t ADDR_STORAGE = 128;
struct alignas(8) AddrStorage {
  std::uint8_t bytes[ADDR_STORAGE];
};

} // namespace tavo::net::detail
