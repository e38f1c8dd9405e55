// Sockets on Linux: SOCK_CLOEXEC and accept4 make them close-on-exec from the start; there is no
// per-socket no-SIGPIPE option, so every send passes MSG_NOSIGNAL; getpeereid is SO_PEERCRED.
#pragma once

#include <sys/socket.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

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

} // namespace tavo::sys::macos
