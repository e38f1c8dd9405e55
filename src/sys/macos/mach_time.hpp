// The Mach time interfaces with their macOS contract: mach_absolute_time() reads a monotonic
// tick counter that does not advance while the machine sleeps, and mach_timebase_info() gives
// nanoseconds per tick as the fraction numer / denom. On macOS these are the system's own; on
// Linux the counter is CLOCK_MONOTONIC in nanoseconds, with a timebase of 1/1.
#pragma once

#include <stdint.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// NOLINTNEXTLINE(readability-identifier-naming): the system's own record name
struct mach_timebase_info_data_t {
  uint32_t numer;
  uint32_t denom;
};

// KERN_SUCCESS
inline constexpr int KERN_SUCCESS = 0;

// A host may define it inline (host/mach_time.hpp): reading the clock is the whole of
// Instant::now, and a call more shows in it.
uint64_t mach_absolute_time() noexcept;
int mach_timebase_info(mach_timebase_info_data_t* info) noexcept;

} // namespace tavo::sys::macos

#include "host/mach_time.hpp"
