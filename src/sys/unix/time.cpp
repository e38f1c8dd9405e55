// gettimeofday, without exposing <sys/time.h> to the layers above.
#include "sys/unix/time.hpp"

#include <sys/time.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

int gettimeofday(std::int64_t* sec, std::int64_t* usec) noexcept {
  timeval tv;
  if (::gettimeofday(&tv, nullptr) != 0) return -1;
  *sec = tv.tv_sec;
  *usec = tv.tv_usec;
  return 0;
}

} // namespace tavo::sys::unix
