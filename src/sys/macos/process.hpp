// Process creation with the macOS contract: the environment array (_NSGetEnviron) and anonymous
// pipes whose two ends are close-on-exec. macOS has no atomic form, so there a pipe is made in the
// two steps pipe + FIOCLEX on each end, and another thread's fork in between can inherit it;
// Linux has pipe2(O_CLOEXEC), which closes that window. Raw results: a value, or -1 with errno.
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef __APPLE__
#include <crt_externs.h>
#endif

#include <tavo/config.hpp>

extern "C" char** environ;

namespace tavo::sys::macos {

// The address of the process's environment pointer.
inline char*** _NSGetEnviron() noexcept {
#ifdef __APPLE__
  return ::_NSGetEnviron();
#else
  return &environ;
#endif
}

// fds[0] the read end, fds[1] the write end, both close-on-exec.
inline int anon_pipe(int fds[2]) noexcept {
#ifdef __APPLE__
  if (::pipe(fds) == -1) return -1;
  if (::ioctl(fds[0], FIOCLEX) == -1 || ::ioctl(fds[1], FIOCLEX) == -1) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    errno = e;
    return -1;
  }
  return 0;
#else
  return ::pipe2(fds, O_CLOEXEC);
#endif
}

} // namespace tavo::sys::macos
