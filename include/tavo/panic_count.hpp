// layer: std
/// \file
/// \brief Panics in progress, counted per thread and for the whole process; `panicking()`.
///
/// `thread::panicking()` asks whether the calling thread is unwinding from a panic: while no
/// thread anywhere panics it is one relaxed load of the process-wide count; only otherwise does
/// it read this thread's count, so other threads' panics never make a thread "panicking". A
/// destructor may ask it to tell an unwind from a normal exit of its scope.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
///
/// For compiled code: the counts themselves, which the panic runtime raises when a panic starts
/// (or a payload is raised again) and lowers when a guard catches it.
#pragma once

#include <tavo/config.hpp>
#include <tavo/detail/atomic.hpp>

namespace tavo::inline TAVO_ABI::panicking {

// ---- for compiled code ---------------------------------------------------------------------

/// For compiled code: the sum of every thread's count of panics in progress.
extern TAVO_API tavo::detail::Atomic<usize> GLOBAL_PANIC_COUNT;

/// For compiled code: this thread's count of panics in progress.
namespace panic_count {

/// A panic starts on this thread: both counts go up; this thread's count afterwards.
TAVO_API usize increase();
/// A guard caught this thread's panic: both counts go down; this thread's count afterwards.
TAVO_API usize decrease();
/// This thread's count.
TAVO_API usize get();

namespace detail {
TAVO_API bool is_zero_slow_path();
}

/// Whether the calling thread is not panicking (one relaxed load while no thread panics).
inline bool is_zero() {
  if (GLOBAL_PANIC_COUNT.load(__ATOMIC_RELAXED) == 0) [[likely]]
    return true;
  return detail::is_zero_slow_path();
}

} // namespace panic_count

/// Whether the calling thread is unwinding from a panic.
inline bool panicking() {
  return !panic_count::is_zero();
}

} // namespace tavo::panicking

namespace tavo::inline TAVO_ABI::thread {
/// Whether the calling thread is unwinding from a panic: true from the start of a panic (the hook
/// runs with it true) until a guard catches it.
inline bool panicking() {
  return ::tavo::panicking::panicking();
}
} // namespace tavo::thread
