// needs the SDK: pthread_self and pthread_t come from <pthread.h>, through pthread_stack.hpp.
// The calling thread's stack on macOS: its top less its size.
#include "sys/unix/stack_low.hpp"

#include "sys/macos/pthread_stack.hpp"

namespace tavo::inline TAVO_ABI::sys::unix {

usize current_stack_low() noexcept {
  const pthread_t self = pthread_self();
  auto* top = static_cast<char*>(macos::pthread_get_stackaddr_np(self));
  const usize size = macos::pthread_get_stacksize_np(self);
  if (top == nullptr || size == 0) return 0;
  return reinterpret_cast<usize>(top) - size;
}

} // namespace tavo::sys::unix
