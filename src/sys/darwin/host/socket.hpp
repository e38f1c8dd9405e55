// needs the SDK: the socket calls and SO_NOSIGPIPE come from the system's headers.
// Sockets on macOS: socket + FIOCLEX (no atomic form) and SO_NOSIGPIPE on each one.
#pragma once

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <tavo/version.hpp>
#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::macos {

// Sockets made by socket, socketpair and accept pass through nosigpipe_cloexec_or_close, which
// returns the descriptor configured or closes it, so a failed call gives -1 with errno set and
// leaves no new descriptor open. SIGPIPE is turned off per socket, so sends need no flag.
inline constexpr int SEND_FLAGS = 0;

inline int nosigpipe_cloexec_or_close(int fd) noexcept {
  const int one = 1;
  if (::ioctl(fd, FIOCLEX) == -1 ||
      ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one) == -1) {
    // close may overwrite errno, so the cause of the failure is kept across it.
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
  // On failure the helper has already closed fds[0], so just its partner is left to close.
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
  // Separate locals leave *uid and *gid untouched when the call fails.
  uid_t u;
  gid_t g;
  if (::getpeereid(fd, &u, &g) != 0) return -1;
  *uid = u;
  *gid = g;
  return 0;
}

} // namespace tavo::sys::macos
