// Raw standard-error output for the panic paths.
#include "std/panic/report.hpp"

#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::panic::detail {

void write_stderr(Str line) noexcept {
  (void)sys::unix::write_all_fd(2, line.data(), line.len());
}

} // namespace tavo::panic::detail
