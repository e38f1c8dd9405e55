// needs the SDK: pthread_t and the two calls come from <pthread.h>, through the contract header.
// The thread's stack top and size: the system's own queries.
#include "sys/macos/pthread_stack.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

void* pthread_get_stackaddr_np(pthread_t thread) noexcept {
  return ::pthread_get_stackaddr_np(thread);
}
usize pthread_get_stacksize_np(pthread_t thread) noexcept {
  return ::pthread_get_stacksize_np(thread);
}

} // namespace tavo::sys::macos
