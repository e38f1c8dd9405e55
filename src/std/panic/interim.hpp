// Interim stand-ins for pieces the panic runtime uses and other modules own: the panic counts,
// the current thread's name (here: the overflow handler's record), the hook lock. Each is replaced
// by the owner's version when it lands; nothing outside src/std/panic includes this file.
#pragma once

#include <atomic>

#include <pthread.h>

#include <tavo/config.hpp>
#include <tavo/str.hpp>

#include "sys/unix/stack_overflow.hpp"

namespace tavo::panic::detail {

inline std::atomic<usize> GLOBAL_PANIC_COUNT{0};
inline thread_local usize LOCAL_PANIC_COUNT = 0;

inline usize count_increase() noexcept {
  GLOBAL_PANIC_COUNT.fetch_add(1, std::memory_order_relaxed);
  return ++LOCAL_PANIC_COUNT;
}
inline usize count_decrease() noexcept {
  GLOBAL_PANIC_COUNT.fetch_sub(1, std::memory_order_relaxed);
  return --LOCAL_PANIC_COUNT;
}
inline usize count_get() noexcept {
  return LOCAL_PANIC_COUNT;
}
inline bool count_is_zero() noexcept {
  if (GLOBAL_PANIC_COUNT.load(std::memory_order_relaxed) == 0) return true;
  return LOCAL_PANIC_COUNT == 0;
}

// The name the runtime gave this thread ("main"), or null.
inline const char* current_thread_name() noexcept {
  return sys::unix::stack_overflow::current_record().name;
}

class HookLock {
 public:
  void read() noexcept { pthread_rwlock_rdlock(&lock_); }
  void write() noexcept { pthread_rwlock_wrlock(&lock_); }
  void unlock() noexcept { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_ = PTHREAD_RWLOCK_INITIALIZER;
};

} // namespace tavo::panic::detail
