// The processor count on Linux: the affinity mask, else the online processors.
#include "sys/unix/processors.hpp"

#include <sched.h>
#include <unistd.h>

#include <cerrno>

namespace tavo::inline TAVO_ABI::sys::unix {

long usable_processors() noexcept {
  // The fixed set covers 1,024 processors. A kernel built for more refuses a set smaller than
  // its own (EINVAL) even when the mask is small, so grow the set until it fits.
  cpu_set_t fixed;
  if (::sched_getaffinity(0, sizeof fixed, &fixed) == 0) {
    const int n = CPU_COUNT(&fixed);
    if (n > 0) return n;
  } else if (errno == EINVAL) {
    for (int cpus = 2 * CPU_SETSIZE; cpus <= (1 << 22); cpus *= 2) {
      cpu_set_t* set = CPU_ALLOC(cpus);
      if (set == nullptr) break;
      const size_t size = CPU_ALLOC_SIZE(cpus);
      const int r = ::sched_getaffinity(0, size, set);
      const int err = errno;
      const int n = r == 0 ? CPU_COUNT_S(size, set) : 0;
      CPU_FREE(set);
      if (n > 0) return n;
      if (r == 0 || err != EINVAL) break;
    }
  }
  return ::sysconf(_SC_NPROCESSORS_ONLN);
}

} // namespace tavo::sys::unix
