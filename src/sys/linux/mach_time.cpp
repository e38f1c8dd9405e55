// The Mach timebase on Linux: the counter (inline, host/mach_time.hpp) is CLOCK_MONOTONIC in
// nanoseconds, so one tick is one nanosecond.
#include "sys/macos/mach_time.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

} // namespace tavo::sys::macos
