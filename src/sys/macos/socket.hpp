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

namespace tavo::sys::macos {

#ifdef __APPLE__
inline constexpr int SEND_FLAGS = 0;

inline int nosigpipe_cloexec_or_close(int fd) noexcept {
  const int one = 1;
  if (::ioctl(fd, FIOCLEX) == -1 ||
      ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) == -1) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

inline int socket(int family, int type) noexcept {
  const int fd = ::socket(family, type, 0);
  return fd == -1 ? -1 : nosigpipe_cloexec_or_close(fd);
}

inline int socketpair(int family, int type, int fds[2]) noexcept {
  if (::socketpair(family, type, 0, fds) == -1) return -1;
  if (nosigpipe_cloexec_or_close(fds[0]) == -1) {
    const int e = errno;
    ::close(fds[1]);
    errno = e;
    return -1;
  }
  if (nosigpipe_cloexec_or_close(fds[1]) == -1) {
    const int e = errno;
    ::close(fds[0]);
    errno = e;
    return -1;
  }
  return 0;
}

inline int accept(int fd, void* addr, std::uint32_t* len) noexcept {
  const int s = ::accept(fd, static_cast<sockaddr*>(addr), len);
  return s == -1 ? -1 : nosigpipe_cloexec_or_close(s);
}

inline int getpeereid(int fd, std::uint32_t* uid, std::uint32_t* gid) noexcept {
  uid_t u;
  gid_t g;
  if (::getpeereid(fd, &u, &g) != 0) return -1;
  *uid = u;
  *gid = g;
  return 0;
}
#else
inline constexpr int SEND_FLAGS = MSG_NOSIGNAL;

inline int socket(int family, int type) noexcept {
  return ::socket(family, type | SOCK_CLOEXEC, 0);
}

inline int socketpair(int family, int type, int fds[2]) noexcept {
  return ::socketpair(family, type | SOCK_CLOEXEC, 0, fds);
}

inline int accept(int fd, void* addr, std::uint32_t* len) noexcept {
  return ::accept4(fd, static_cast<sockaddr*>(addr), len, SOCK_CLOEXEC);
}

// The effective user and group of the peer as they were when it connected (or made the pair).
inline int getpeereid(int fd, std::uint32_t* uid, std::uint32_t* gid) noexcept {
  ucred c{};
  socklen_t len = sizeof c;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &c, &len) != 0) return -1;
  *uid = c.uid;
  *gid = c.gid;
  return 0;
}
#endif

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
