// The Mach time interfaces with their macOS contract: mach_absolute_time() reads a monotonic
// tick counter that does not advance while the machine sleeps, and mach_timebase_info() gives
// nanoseconds per tick as the fraction numer / denom. On macOS these are the system's own; on
// Linux the counter is CLOCK_MONOTONIC in nanoseconds, with a timebase of 1/1.
#pragma once

#include <cstdint>

#if !defined(__APPLE__)
#include <time.h>
#endif

namespace tavo::sys::macos {

struct mach_timebase_info_data_t {
  std::uint32_t numer;
  std::uint32_t denom;
};

// KERN_SUCCESS
inline constexpr int KERN_SUCCESS = 0;

#if defined(__APPLE__)
std::uint64_t mach_absolute_time() noexcept;
#else
// Inline: reading the clock is the whole of Instant::now, and a call more shows in it.
// CLOCK_MONOTONIC cannot fail with a valid pointer; 64-bit nanoseconds last centuries from boot.
inline std::uint64_t mach_absolute_time() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
}
#endif
int mach_timebase_info(mach_timebase_info_data_t* info) noexcept;

} // namespace tavo::sys::macos
