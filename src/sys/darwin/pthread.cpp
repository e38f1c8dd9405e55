// Naming the calling thread: the system's own call.
#include "sys/macos/pthread.hpp"

#include "sys/darwin/sdk.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

int pthread_setname_np(const char* name) noexcept {
  return ::pthread_setname_np(name);
}

} // namespace tavo::sys::macos
