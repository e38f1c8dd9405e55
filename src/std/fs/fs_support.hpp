// What the file-module sources share: a path as a C string for one call (on the stack when it is
// short, so a stat costs no allocation), the stat record behind Metadata, and the call wrappers.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include <tavo/ffi.hpp>
#include <tavo/fs.hpp>
#include <tavo/io/cvt.hpp>

#include "sys/macos/fs.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::fs::detail {

static_assert(sizeof(sys::macos::Stat) <= Metadata::ATTR_SIZE);
static_assert(alignof(sys::macos::Stat) <= 8);

inline const sys::macos::Stat& attr(const Metadata& m) noexcept {
  return *static_cast<const sys::macos::Stat*>(m.raw());
}
inline sys::macos::Stat& attr(Metadata& m) noexcept {
  return *static_cast<sys::macos::Stat*>(m.raw_mut());
}

// Calls f(const char*) with the path's bytes and a NUL; a NUL inside the path is the
// InvalidInput error, and f is not called.
template <class F>
auto with_c_path(Path path, F&& f) -> decltype(f(static_cast<const char*>(nullptr))) {
  constexpr usize STACK = 384;
  const auto bytes = path.as_bytes();
  if (bytes.size() < STACK) {
    char buf[STACK];
    if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
    buf[bytes.size()] = '\0';
    if (!bytes.empty() && std::memchr(buf, '\0', bytes.size()) != nullptr)
      return Err(io::Error(io::ErrorKind::InvalidInput, "data provided contains a nul byte"));
    return f(static_cast<const char*>(buf));
  }
  auto c = TAVO_TRY(ffi::to_c_string(bytes));
  return f(c.as_ptr());
}

// -1 is errno; anything else is success with nothing to report.
inline io::Result<void> cvt_void(int r) {
  TAVO_TRY(io::cvt(r));
  return {};
}

template <class F>
io::Result<void> cvt_r_void(F&& f) {
  TAVO_TRY(io::cvt_r(std::forward<F>(f)));
  return {};
}

// The record of a descriptor, path or link.
io::Result<Metadata> fstat_fd(int fd);
io::Result<Metadata> stat_c(const char* path, bool follow);

} // namespace tavo::fs::detail
