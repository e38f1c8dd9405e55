// The macOS queries for a thread's stack: pthread_get_stackaddr_np gives the stack's top (its
// highest address; the stack grows down from it), pthread_get_stacksize_np its size, so the
// lowest stack address is their difference. On macOS these are the system's own; elsewhere they
// are ours over pthread_getattr_np (the main thread's size is then its stack limit).
#pragma once

#include <pthread.h>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// Null or 0 when the system cannot say.
void* pthread_get_stackaddr_np(pthread_t thread) noexcept;
usize pthread_get_stacksize_np(pthread_t thread) noexcept;

} // namespace tavo::sys::macos
