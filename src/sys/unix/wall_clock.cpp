// The wall clock at microsecond resolution, as the timed condition-variable wait wants it.
#include <sys/time.h>

#include "sys/unix/locks.hpp"

namespace tavo::inline TAVO_ABI::sys::unix {

void wall_clock(std::int64_t* sec, long* usec) noexcept {
  timeval tv;
  (void)gettimeofday(&tv, nullptr);
  *sec = tv.tv_sec;
  *usec = tv.tv_usec;
}

} // namespace tavo::sys::unix
