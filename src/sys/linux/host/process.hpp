// anon_pipe on Linux: pipe2 makes both ends close-on-exec at once.
#pragma once

#include <fcntl.h>
#include <tavo/version.hpp>
#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::macos {

inline int anon_pipe(int fds[2]) noexcept {
  return ::pipe2(fds, O_CLOEXEC);
}

} // namespace tavo::sys::macos
