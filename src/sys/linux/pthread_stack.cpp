// pthread_get_stackaddr_np and pthread_get_stacksize_np on Linux, over pthread_getattr_np.
#include "sys/macos/pthread_stack.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

namespace {
// The lowest address and the size of the thread's stack.
bool stack_of(pthread_t thread, void** low, usize* size) noexcept {
  pthread_attr_t attr;
  if (pthread_getattr_np(thread, &attr) != 0) return false;
  const bool ok = pthread_attr_getstack(&attr, low, size) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}
} // namespace

void* pthread_get_stackaddr_np(pthread_t thread) noexcept {
  void* low = nullptr;
  usize size = 0;
  if (!stack_of(thread, &low, &size)) return nullptr;
  return static_cast<char*>(low) + size;
}

usize pthread_get_stacksize_np(pthread_t thread) noexcept {
  void* low = nullptr;
  usize size = 0;
  if (!stack_of(thread, &low, &size)) return 0;
  return size;
}

} // namespace tavo::sys::macos
