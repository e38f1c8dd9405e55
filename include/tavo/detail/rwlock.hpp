// layer: std
// The POSIX reader-writer lock under tavo/sync/rwlock.hpp's lock types: its storage, the list of
// read locks each thread holds (so that a write lock this thread could never get panics instead
// of hanging), and the inline read path.
#pragma once

#include <tavo/detail/pthread_calls.hpp>
#include <tavo/detail/raw_mutex.hpp>

namespace tavo::inline TAVO_ABI::sync::detail {

// A line of its own: readers of other data next to it would share the line its count lives in.
struct alignas(64) RawRwLock {
  // The target's POSIX rwlock, as configured, starting as its static initialiser.
  alignas(tavo::detail::host::RWLOCK_ALIGN) unsigned char bytes[tavo::detail::host::RWLOCK_SIZE]{
      TAVO_DETAIL_HOST_RWLOCK_INIT};
  // Only touched by the thread that holds the write lock.
  bool write_locked = false;
};

// Locks this thread holds for reading, so that a write lock this thread could never get is
// refused with a panic instead of blocking for ever. Past CAPACITY nested read locks the extra
// ones go untracked (counted), and a write lock on one of those is not caught.
struct ReadLocksHeld {
  static constexpr usize CAPACITY = 16;
  const RawRwLock* locks[CAPACITY];
  usize len;
  usize untracked;

  void add(const RawRwLock* l) noexcept {
    if (len < CAPACITY) [[likely]]
      locks[len++] = l;
    else
      ++untracked;
  }
  void remove(const RawRwLock* l) noexcept {
    for (usize i = len; i-- > 0;) {
      if (locks[i] == l) [[likely]] {
        locks[i] = locks[--len];
        return;
      }
    }
    if (untracked > 0) --untracked;
  }
  bool holds(const RawRwLock* l) const noexcept {
    for (usize i = 0; i < len; ++i)
      if (locks[i] == l) return true;
    return false;
  }
};
extern TAVO_API constinit thread_local ReadLocksHeld READ_LOCKS_HELD;

// What read()/write() do with a result other than a clean lock: the code the system returned,
// or 0 when it granted a lock this thread must not have.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void rwlock_read_failed(RawRwLock* l, int code);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void rwlock_write_failed(RawRwLock* l, int code);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void rwlock_unlock_failed(int code);

// The read path is inline and calls the system directly: it is what readers pay on every access.
// The list is only read by its own thread, so it is updated outside the lock, keeping the read
// section (which writers wait for) as short as the system's own.
inline void rwlock_read(RawRwLock* l) {
  READ_LOCKS_HELD.add(l);
  const int r = pthread_calls::rwlock_rdlock(l->bytes);
  if (r == 0 && !l->write_locked) [[likely]]
    return;
  READ_LOCKS_HELD.remove(l);
  rwlock_read_failed(l, r);
}
inline void rwlock_read_unlock(RawRwLock* l) {
  const int r = pthread_calls::rwlock_unlock(l->bytes);
  READ_LOCKS_HELD.remove(l);
  if (r != 0) [[unlikely]]
    rwlock_unlock_failed(r);
}
TAVO_API bool rwlock_try_read(RawRwLock* l);
TAVO_API void rwlock_write(RawRwLock* l);
TAVO_API bool rwlock_try_write(RawRwLock* l);
TAVO_API void rwlock_write_unlock(RawRwLock* l);
TAVO_API RawRwLock* rwlock_new();
TAVO_API void rwlock_delete(RawRwLock* l);

} // namespace tavo::sync::detail
