// layer: std
// The POSIX condition variable under tavo/sync/condvar.hpp's Condvar, reached through the library.
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::sync::detail {

TAVO_API void* condvar_new();
TAVO_API void condvar_delete(void* c);
TAVO_API void condvar_notify_one(void* c);
TAVO_API void condvar_notify_all(void* c);
TAVO_API void condvar_wait(void* c, void* m);
// True when woken before the (clamped) timeout, by the monotonic clock.
TAVO_API bool condvar_wait_timeout(void* c, void* m, time::Duration d);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void two_mutexes();
// The monotonic clock in nanoseconds, for the deadline of wait_timeout_while.
TAVO_API std::uint64_t monotonic_nanos();

} // namespace tavo::sync::detail
