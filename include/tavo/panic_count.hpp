// layer: std
// Panics in progress, counted per thread and for the whole process. `panicking()` asks whether
// the calling thread is unwinding from a panic: while no thread anywhere panics it is one relaxed
// load of the process-wide count; only otherwise does it read this thread's count, so other
// threads' panics never make a thread "panicking". The panic runtime calls increase() when a
// panic starts (or a payload is raised again) and decrease() when a guard catches it.
#pragma once

#include <tavo/config.hpp>
#include <tavo/detail/atomic.hpp>

namespace tavo::inline TAVO_ABI::panicking {

// The sum of every thread's count.
extern TAVO_API tavo::detail::Atomic<usize> GLOBAL_PANIC_COUNT;

namespace panic_count {

// Each returns this thread's count afterwards.
TAVO_API usize increase();
TAVO_API usize decrease();
TAVO_API usize get();

namespace detail {
TAVO_API bool is_zero_slow_path();
}

// True when the calling thread is not panicking.
inline bool is_zero() {
  if (GLOBAL_PANIC_COUNT.load(__ATOMIC_RELAXED) == 0) [[likely]]
    return true;
  return detail::is_zero_slow_path();
}

} // namespace panic_count

inline bool panicking() {
  return !panic_count::is_zero();
}

} // namespace tavo::panicking

namespace tavo::inline TAVO_ABI::thread {
// Whether the calling thread is unwinding from a panic.
inline bool panicking() {
  return ::tavo::panicking::panicking();
}
} // namespace tavo::thread
