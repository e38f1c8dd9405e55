// The Mach tick counter. Linux's CLOCK_MONOTONIC also stops while the machine is suspended, so it
// is the counter, read in nanoseconds; one tick is then one nanosecond.
#include "sys/macos/mach_time.hpp"

#if defined(__APPLE__)
#include <mach/mach_time.h>
#else
#include <time.h>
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

std::uint64_t mach_absolute_time() noexcept {
  timespec ts;
  // CLOCK_MONOTONIC cannot fail with a valid pointer; the counter is 64-bit nanoseconds, which
  // lasts centuries from boot.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

#endif

} // namespace tavo::sys::macos
