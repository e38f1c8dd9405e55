// The calling thread's errno and the C library's text for an error number, as raw results.
#pragma once

#include <cerrno>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// errno is per thread: read it on the thread that made the failing call, before any other call
// into the C library.
inline int errno_value() noexcept {
  return errno;
}
inline void set_errno(int code) noexcept {
  errno = code;
}

// The thread-safe XSI strerror_r: writes the text of `code` (NUL-terminated, possibly truncated)
// into buf and returns 0 or an error number; old C libraries return -1 and set errno instead.
int strerror_r(int code, char* buf, usize len) noexcept;

} // namespace tavo::sys::unix
