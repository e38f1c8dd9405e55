// Raw descriptor writes with the retry rules every caller wants.
#include "sys/unix/stdio.hpp"

#include <cerrno>

#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::unix {

namespace {
// macOS refuses single writes of INT_MAX bytes or more; the same cap is harmless elsewhere.
constexpr usize MAX_WRITE = 0x7ffffffe;
} // namespace

int write_all_fd(int fd, const char* p, usize n) noexcept {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n < MAX_WRITE ? n : MAX_WRITE);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return EIO;
    p += r;
    n -= static_cast<usize>(r);
  }
  return 0;
}

} // namespace tavo::sys::unix
