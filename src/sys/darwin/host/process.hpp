// needs the SDK: pipe, ioctl and FIOCLEX come from the system's headers.
// anon_pipe on macOS: pipe, then FIOCLEX on each end (there is no atomic form).
#pragma once

#include <errno.h>
#include <sys/ioctl.h>
#include <tavo/version.hpp>
#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::macos {

inline int anon_pipe(int fds[2]) noexcept {
  if (::pipe(fds) == -1) return -1;
  if (::ioctl(fds[0], FIOCLEX) == -1 || ::ioctl(fds[1], FIOCLEX) == -1) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = e;
    return -1;
  }
  return 0;
}

} // namespace tavo::sys::macos
