// Raw standard-error output for the panic paths.
#include "std/panic/report.hpp"

#include <cstring>

#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::panic::detail {

fmt::Result StderrSink::write_str(Str s) {
  const char* p = s.data();
  usize n = s.len();
  while (n > 0) {
    if (len_ == sizeof buf_) flush();
    usize k = sizeof buf_ - len_;
    if (k > n) k = n;
    std::memcpy(buf_ + len_, p, k);
    len_ += k;
    p += k;
    n -= k;
  }
  return {};
}

void StderrSink::flush() noexcept {
  // Errors are ignored: there is nowhere left to report them.
  (void)sys::unix::write_all_fd(2, buf_, len_);
  len_ = 0;
}

void write_stderr(Str line) noexcept {
  (void)sys::unix::write_all_fd(2, line.data(), line.len());
}

} // namespace tavo::panic::detail
