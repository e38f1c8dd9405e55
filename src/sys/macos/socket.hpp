// Sockets with the macOS contract: every socket is close-on-exec from the moment it exists, and no
// write to a closed peer raises SIGPIPE (SO_NOSIGPIPE there); the peer's user and group of a local
// stream socket (getpeereid). On macOS the creation calls are the two steps socket + FIOCLEX (there
// is no atomic form) and SO_NOSIGPIPE is set on each socket. Linux has SOCK_CLOEXEC and accept4
// for the first, and no per-socket option for the second, so every send path here passes
// MSG_NOSIGNAL and no socket write may go through write/writev; getpeereid is SO_PEERCRED.
// Raw results: a value, or -1 with errno set.
#pragma once

#include <cerrno>
#include <cstdint>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// The creation calls and the peer's credentials; inline, from the host's header, which also
// gives SEND_FLAGS, the flag that keeps a send from raising SIGPIPE (0 where the socket does).
int socket(int family, int type) noexcept;
int socketpair(int family, int type, int fds[2]) noexcept;
int accept(int fd, void* addr, std::uint32_t* len) noexcept;
int getpeereid(int fd, std::uint32_t* uid, std::uint32_t* gid) noexcept;

} // namespace tavo::sys::macos

#include "host/socket.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

// The send paths. `flags` are the caller's; the no-SIGPIPE flag is added here.
inline isize send(int fd, const void* buf, usize len, int flags) noexcept {
  return ::send(fd, buf, len, flags | SEND_FLAGS);
}
inline isize sendto(int fd, const void* buf, usize len, int flags, const void* addr,
                    std::uint32_t addr_len) noexcept {
  return ::sendto(fd, buf, len, flags | SEND_FLAGS, static_cast<const sockaddr*>(addr), addr_len);
}
// A gathered send: `iov` points at `count` records laid out as iovec.
inline isize send_vectored(int fd, const void* iov, int count) noexcept {
  msghdr m{};
  m.msg_iov = static_cast<iovec*>(const_cast<void*>(iov));
  m.msg_iovlen = static_cast<decltype(m.msg_iovlen)>(count);
  return ::sendmsg(fd, &m, SEND_FLAGS);
}

} // namespace tavo::sys::macos
