// The Mach tick counter and timebase: the system's own.
#include "sys/macos/mach_time.hpp"

#include "sys/darwin/sdk.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

uint64_t mach_absolute_time() noexcept {
  return ::mach_absolute_time();
}

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  ::mach_timebase_info_data_t t;
  const int r = ::mach_timebase_info(&t);
  info->numer = t.numer;
  info->denom = t.denom;
  return r;
}

} // namespace tavo::sys::macos
