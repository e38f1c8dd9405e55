// The wall clock as a raw result: 0, or -1 with errno set.
#pragma once

#include <cstdint>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// gettimeofday: seconds and microseconds since the epoch.
int gettimeofday(std::int64_t* sec, std::int64_t* usec) noexcept;

} // namespace tavo::sys::unix
