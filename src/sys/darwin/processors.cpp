// needs the SDK: sysconf and _SC_NPROCESSORS_ONLN come from <unistd.h>.
// The processor count on macOS: the online processors (there is no affinity mask).
#include "sys/unix/processors.hpp"

#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::unix {

long usable_processors() noexcept {
  return ::sysconf(_SC_NPROCESSORS_ONLN);
}

} // namespace tavo::sys::unix
