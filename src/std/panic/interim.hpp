// An interim stand-in for a piece the panic report uses and the thread module owns: the current
// thread's name. Until thread handles exist it is the name recorded for the stack-overflow
// handler ("main" for the main thread). Nothing outside src/std/panic includes this file.
#pragma once

#include "sys/unix/stack_overflow.hpp"

namespace tavo::panic::detail {

// The name the runtime gave this thread, or null.
inline const char* current_thread_name() noexcept {
  return sys::unix::stack_overflow::current_record().name;
}

} // namespace tavo::panic::detail
