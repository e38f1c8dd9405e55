// The POSIX reader-writer lock behind RwLock and StaticRwLock, with its deadlock checks. The
// system reports a thread that asks for a read lock while holding the write lock (EDEADLK), but
// on some systems a thread that holds a read lock and asks for the write lock just blocks for
// ever; so each thread keeps a short list of the locks it holds for reading, and write() looks
// there first. The list also stands in for a shared count of readers (which would only tell a
// writer that some reader, possibly this thread, holds the lock): it costs the read path a
// thread-local store instead of two atomic operations on the lock's cache line.
#include <cerrno>

#include <tavo/boxed.hpp>
#include <tavo/io/error.hpp>
#include <tavo/rt.hpp>
#include <tavo/sync/rwlock.hpp>

#include "sys/unix/locks.hpp"

namespace tavo::inline TAVO_ABI::sync::detail {

static_assert(sizeof(RawRwLock::bytes) == sys::unix::RWLOCK_BYTES);

namespace {

using namespace literals;

[[noreturn]] TAVO_COLD void unexpected(Str what, int code) {
  rt::rtabort("unexpected result of {}: {}"_f, what, io::Error::from_raw_os_error(code));
}

[[noreturn]] TAVO_COLD void write_deadlock() {
  panicking::panic("rwlock write lock would result in deadlock", TAVO_HERE());
}

} // namespace

// The library is loaded with the program, so its thread-locals can sit in the static block.
constinit thread_local ReadLocksHeld READ_LOCKS_HELD
    __attribute__((tls_model("initial-exec"))) = {};

void rwlock_read_failed(RawRwLock* l, int r) {
  if (r == EAGAIN) panicking::panic("rwlock maximum reader count exceeded", TAVO_HERE());
  if (r == EDEADLK || r == 0) {
    if (r == 0) (void)sys::unix::rwlock_unlock(l->bytes);
    panicking::panic("rwlock read lock would result in deadlock", TAVO_HERE());
  }
  unexpected("pthread_rwlock_rdlock", r);
}

bool rwlock_try_read(RawRwLock* l) {
  const int r = sys::unix::rwlock_tryrdlock(l->bytes);
  if (r != 0) return false;
  if (l->write_locked) {
    (void)sys::unix::rwlock_unlock(l->bytes);
    return false;
  }
  READ_LOCKS_HELD.add(l);
  return true;
}

void rwlock_write(RawRwLock* l) {
  if (READ_LOCKS_HELD.holds(l)) [[unlikely]]
    write_deadlock();
  const int r = sys::unix::rwlock_wrlock(l->bytes);
  if (r == 0 && !l->write_locked) [[likely]] {
    l->write_locked = true;
    return;
  }
  rwlock_write_failed(l, r);
}

void rwlock_write_failed(RawRwLock* l, int r) {
  if (r == EDEADLK || r == 0) {
    if (r == 0) (void)sys::unix::rwlock_unlock(l->bytes);
    write_deadlock();
  }
  unexpected("pthread_rwlock_wrlock", r);
}

bool rwlock_try_write(RawRwLock* l) {
  const int r = sys::unix::rwlock_trywrlock(l->bytes);
  if (r != 0) return false;
  if (l->write_locked || READ_LOCKS_HELD.holds(l)) {
    (void)sys::unix::rwlock_unlock(l->bytes);
    return false;
  }
  l->write_locked = true;
  return true;
}

void rwlock_unlock_failed(int code) {
  unexpected("pthread_rwlock_unlock", code);
}

void rwlock_write_unlock(RawRwLock* l) {
  l->write_locked = false;
  const int r = sys::unix::rwlock_unlock(l->bytes);
  if (r != 0) [[unlikely]]
    unexpected("pthread_rwlock_unlock", r);
}

RawRwLock* rwlock_new() {
  return Box<RawRwLock>::make().into_raw();
}
void rwlock_delete(RawRwLock* l) {
  (void)sys::unix::rwlock_destroy(l->bytes);
  (void)Box<RawRwLock>::from_raw(l);
}

} // namespace tavo::sync::detail
