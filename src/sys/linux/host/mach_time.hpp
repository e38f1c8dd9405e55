// The Mach tick counter on Linux, inline: CLOCK_MONOTONIC, which also stops while the machine is
// suspended, in nanoseconds. It cannot fail with a valid pointer; 64-bit nanoseconds last
// centuries from boot.
#pragma once

#include <tavo/version.hpp>
#include <time.h>

namespace tavo::inline TAVO_ABI::sys::macos {

inline uint64_t mach_absolute_time() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

} // namespace tavo::sys::macos
