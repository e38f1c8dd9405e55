// POSIX mutexes, condition variables and reader-writer locks over opaque storage: the public lock
// types hold byte arrays of the sizes the build configured for the target (tavo/detail/host.hpp,
// checked against the real types below) so that their headers need no <pthread.h>. Results are
// raw (0 or an error number).
#pragma once

#include <pthread.h>
#include <time.h>

#include <tavo/config.hpp>
#include <tavo/detail/host.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

inline constexpr usize MUTEX_BYTES = detail::host::MUTEX_SIZE;
inline constexpr usize COND_BYTES = detail::host::COND_SIZE;
inline constexpr usize RWLOCK_BYTES = detail::host::RWLOCK_SIZE;
inline constexpr usize COND_ALIGN = detail::host::COND_ALIGN;
static_assert(sizeof(pthread_mutex_t) == MUTEX_BYTES &&
              alignof(pthread_mutex_t) == detail::host::MUTEX_ALIGN);
static_assert(sizeof(pthread_cond_t) == COND_BYTES && alignof(pthread_cond_t) == COND_ALIGN);
static_assert(sizeof(pthread_rwlock_t) == RWLOCK_BYTES &&
              alignof(pthread_rwlock_t) == detail::host::RWLOCK_ALIGN);

inline pthread_mutex_t* as_mutex(void* p) noexcept {
  return static_cast<pthread_mutex_t*>(p);
}
inline pthread_cond_t* as_cond(void* p) noexcept {
  return static_cast<pthread_cond_t*>(p);
}
inline pthread_rwlock_t* as_rwlock(void* p) noexcept {
  return static_cast<pthread_rwlock_t*>(p);
}

// Mutex kinds for mutex_init, by their host names (the numbers differ between systems).
enum class MutexKind { Normal, Recursive };

// Fills `m` from a mutex-attribute object of the given kind; returns the first failing code.
inline int mutex_init(void* m, MutexKind kind) noexcept {
  pthread_mutexattr_t attr;
  int r = pthread_mutexattr_init(&attr);
  if (r != 0) return r;
  r = pthread_mutexattr_settype(&attr, kind == MutexKind::Recursive ? PTHREAD_MUTEX_RECURSIVE
                                                                    : PTHREAD_MUTEX_NORMAL);
  if (r == 0) r = pthread_mutex_init(as_mutex(m), &attr);
  (void)pthread_mutexattr_destroy(&attr);
  return r;
}
inline int mutex_lock(void* m) noexcept {
  return pthread_mutex_lock(as_mutex(m));
}
inline int mutex_trylock(void* m) noexcept {
  return pthread_mutex_trylock(as_mutex(m));
}
inline int mutex_unlock(void* m) noexcept {
  return pthread_mutex_unlock(as_mutex(m));
}
inline int mutex_destroy(void* m) noexcept {
  return pthread_mutex_destroy(as_mutex(m));
}

inline int cond_init(void* c) noexcept {
  return pthread_cond_init(as_cond(c), nullptr);
}
inline int cond_signal(void* c) noexcept {
  return pthread_cond_signal(as_cond(c));
}
inline int cond_broadcast(void* c) noexcept {
  return pthread_cond_broadcast(as_cond(c));
}
inline int cond_wait(void* c, void* m) noexcept {
  return pthread_cond_wait(as_cond(c), as_mutex(m));
}
// Waits until the wall-clock deadline (seconds, nanoseconds) at the latest.
inline int cond_timedwait(void* c, void* m, std::int64_t sec, long nsec) noexcept {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = nsec;
  return pthread_cond_timedwait(as_cond(c), as_mutex(m), &ts);
}
inline int cond_destroy(void* c) noexcept {
  return pthread_cond_destroy(as_cond(c));
}

inline int rwlock_rdlock(void* l) noexcept {
  return pthread_rwlock_rdlock(as_rwlock(l));
}
inline int rwlock_wrlock(void* l) noexcept {
  return pthread_rwlock_wrlock(as_rwlock(l));
}
inline int rwlock_tryrdlock(void* l) noexcept {
  return pthread_rwlock_tryrdlock(as_rwlock(l));
}
inline int rwlock_trywrlock(void* l) noexcept {
  return pthread_rwlock_trywrlock(as_rwlock(l));
}
inline int rwlock_unlock(void* l) noexcept {
  return pthread_rwlock_unlock(as_rwlock(l));
}
inline int rwlock_destroy(void* l) noexcept {
  return pthread_rwlock_destroy(as_rwlock(l));
}

// The wall clock as gettimeofday gives it: seconds and microseconds.
void wall_clock(std::int64_t* sec, long* usec) noexcept;

} // namespace tavo::sys::unix
