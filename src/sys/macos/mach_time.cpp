// The Mach timebase, and on macOS the tick counter. On Linux the counter (inline in the header) is
// CLOCK_MONOTONIC, which also stops while the machine is suspended, read in nanoseconds: one tick
// is one nanosecond.
#include "sys/macos/mach_time.hpp"

#if defined(__APPLE__)
#include <mach/mach_time.h>
#endif

namespace tavo::sys::macos {

#if defined(__APPLE__)

std::uint64_t mach_absolute_time() noexcept {
  return ::mach_absolute_time();
}

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  ::mach_timebase_info_data_t t;
  const int r = ::mach_timebase_info(&t);
  info->numer = t.numer;
  info->denom = t.denom;
  return r;
}

#else

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

#endif

} // namespace tavo::sys::macos
