// Raw writes to the standard descriptors, for the paths that must not depend on buffered streams
// (the panic report, fatal errors).
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// Writes all n bytes to fd, retrying after EINTR and short writes. Returns 0 or the errno of the
// failing write; a write that accepts no bytes at all counts as EIO.
int write_all_fd(int fd, const char* p, usize n) noexcept;

} // namespace tavo::sys::unix
