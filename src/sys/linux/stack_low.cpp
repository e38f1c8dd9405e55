// The calling thread's stack on Linux. One attribute query gives both bounds; each query costs
// glibc a system call (it reads the thread's affinity mask too), and thread start pays for it.
#include "sys/unix/stack_low.hpp"

#include <pthread.h>

namespace tavo::inline TAVO_ABI::sys::unix {

usize current_stack_low() noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* stack_low = nullptr;
  usize size = 0;
  const bool ok = pthread_attr_getstack(&attr, &stack_low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!ok || size == 0) return 0;
  return reinterpret_cast<usize>(stack_low);
}

} // namespace tavo::sys::unix
