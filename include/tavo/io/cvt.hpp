// layer: std
/// \file
/// \brief The conventions that turn system-call results into `io::Result`s: `cvt`, `cvt_r` and
/// `cvt_nz`.
///
/// -1 means "look at `errno`" (`cvt`), the same with a retry after `EINTR` (`cvt_r`), and an
/// error number returned directly, as the POSIX threads functions do (`cvt_nz`).
///
/// Example (examples/doc/io_error.cpp):
/// \include io_error.cpp
#pragma once

#include <concepts>
#include <type_traits>

#include <tavo/io/error.hpp>

namespace tavo::inline TAVO_ABI::io {

/// The results that can be -1: signed 8-, 16-, 32-bit and machine-word integers.
template <class T>
concept IsMinusOne =
    std::signed_integral<T> && !std::same_as<T, char> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == sizeof(isize));

/// Whether `r` is -1.
template <IsMinusOne T>
constexpr bool is_minus_one(T r) noexcept {
  return r == T(-1);
}

/// `r`, or the calling thread's `errno` as an `io::Error` when `r` is -1; call it right after the
/// system call.
template <IsMinusOne T>
Result<T> cvt(T r) {
  if (is_minus_one(r)) return Err(Error::last_os_error());
  return r;
}

/// Calls `f()` until it returns something other than -1 with `EINTR` (without limit or delay):
/// its result as `cvt` gives it.
template <class F>
requires IsMinusOne<std::invoke_result_t<F&>>
auto cvt_r(F&& f) -> Result<std::invoke_result_t<F&>> {
  for (;;) {
    auto r = cvt(f());
    if (r.is_err() && r.error_unchecked().kind() == ErrorKind::Interrupted) continue;
    return r;
  }
}

/// Success for 0; any other value is that error number.
inline Result<void> cvt_nz(int r) {
  if (r == 0) return {};
  return Err(Error::from_raw_os_error(r));
}

} // namespace tavo::io
