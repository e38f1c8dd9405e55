// The POSIX mutexes behind StaticMutex, MovableMutex and ReentrantMutex.
#include <tavo/boxed.hpp>
#include <tavo/io/error.hpp>
#include <tavo/sync/mutex.hpp>

#include "sys/unix/locks.hpp"

namespace tavo::inline TAVO_ABI::sync::detail {

// A RawMutex is handed directly to the system layer as its mutex storage, so the sizes must match.
static_assert(sizeof(RawMutex) == sys::unix::MUTEX_BYTES);

namespace {

void init(RawMutex* m, sys::unix::MutexKind kind) {
  const int r = sys::unix::mutex_init(m, kind);
  if (r != 0) [[unlikely]]
    result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR,
                          fmt::debug_arg(io::Error::from_raw_os_error(r)), TAVO_HERE());
}

} // namespace

RawMutex* movable_new() {
  auto b = Box<RawMutex>::make();
  // If this panics, the box still owns the memory and frees it; ownership is released only after
  // success.
  init(b.get(), sys::unix::MutexKind::Normal);
  return std::move(b).into_raw();
}
// Destroys the mutex before the temporary box frees its memory.
void movable_delete(RawMutex* m) {
  (void)sys::unix::mutex_destroy(m);
  (void)Box<RawMutex>::from_raw(m);
}

void reentrant_init(RawMutex* m) {
  init(m, sys::unix::MutexKind::Recursive);
}
// Unlike movable_delete, leaves the storage to the caller, matching reentrant_init, which
// initialises in place.
void raw_destroy(RawMutex* m) {
  (void)sys::unix::mutex_destroy(m);
}

} // namespace tavo::sync::detail
