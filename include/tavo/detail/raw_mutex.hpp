// layer: std
// The storage and the inline calls of one POSIX mutex, under tavo/sync/mutex.hpp's lock types.
#pragma once

#include <tavo/detail/host.hpp>
#include <tavo/detail/pthread_calls.hpp>
#include <tavo/fmt/core.hpp>

namespace tavo::inline TAVO_ABI::sync::detail {

// Storage of one POSIX mutex of the target, as configured (checked against the real type in the
// library), holding the target's static initialiser until it is initialised otherwise.
struct RawMutex {
  alignas(tavo::detail::host::MUTEX_ALIGN) unsigned char bytes[tavo::detail::host::MUTEX_SIZE]{
      TAVO_DETAIL_HOST_MUTEX_INIT};
};

// Results are not checked: for a valid normal or recursive mutex the calls can only fail through
// misuse the types already rule out.
inline void raw_lock(RawMutex* m) noexcept {
  (void)pthread_calls::mutex_lock(m->bytes);
}
inline bool raw_try_lock(RawMutex* m) noexcept {
  return pthread_calls::mutex_trylock(m->bytes) == 0;
}
inline void raw_unlock(RawMutex* m) noexcept {
  (void)pthread_calls::mutex_unlock(m->bytes);
}
// A heap mutex of the normal kind; freed by movable_delete.
TAVO_API RawMutex* movable_new();
TAVO_API void movable_delete(RawMutex* m);
TAVO_API void reentrant_init(RawMutex* m);
TAVO_API void raw_destroy(RawMutex* m);

// What Debug shows for the data of a lock held elsewhere.
struct LockedPlaceholder {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("<locked>"); }
};

} // namespace tavo::sync::detail
