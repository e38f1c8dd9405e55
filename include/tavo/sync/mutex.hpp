// layer: std
// Mutual exclusion over POSIX mutexes, in three flavours:
//   StaticMutex      a mutex in static storage: no initialisation call, no allocation, never
//                    destroyed, no poisoning (the runtime's own process-wide locks);
//   ReentrantMutex   may be locked again by the thread that holds it; gives shared access to its
//                    data; no poisoning; does not move;
//   Mutex<T>         the poisoning mutex around a value; its POSIX mutex lives in its own
//                    allocation (MovableMutex), so the Mutex itself may move while unlocked.
// Locking a mutex the calling thread already holds (except the reentrant one) deadlocks.
#pragma once

#include <tavo/detail/host.hpp>
#include <tavo/detail/pthread_calls.hpp>
#include <tavo/sync/poison.hpp>

namespace tavo::inline TAVO_ABI::sync {

namespace detail {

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

} // namespace detail

class StaticMutex;

class StaticMutexGuard {
 public:
  StaticMutexGuard(StaticMutexGuard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  StaticMutexGuard& operator=(StaticMutexGuard&&) = delete;
  ~StaticMutexGuard() noexcept(false) {
    if (m_) detail::raw_unlock(m_);
  }

 private:
  friend class StaticMutex;
  explicit StaticMutexGuard(detail::RawMutex* m) noexcept : m_(m) {}
  detail::RawMutex* m_;
};

class StaticMutex {
 public:
  constexpr StaticMutex() noexcept = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  [[nodiscard]] StaticMutexGuard lock() {
    detail::raw_lock(&raw_);
    return StaticMutexGuard(&raw_);
  }
  // Without a guard, for code that must unlock elsewhere (both sides of a fork, say).
  void raw_lock() { detail::raw_lock(&raw_); }
  void raw_unlock() { detail::raw_unlock(&raw_); }

 private:
  detail::RawMutex raw_;
};

// An owned, heap-allocated POSIX mutex of the normal kind: it keeps its address when the owner
// moves.
class MovableMutex {
 public:
  MovableMutex() : m_(detail::movable_new()) {}
  MovableMutex(MovableMutex&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  MovableMutex& operator=(MovableMutex&&) = delete;
  ~MovableMutex() {
    if (m_) detail::movable_delete(m_);
  }
  void* raw() const noexcept { return m_; }
  void raw_lock() { detail::raw_lock(m_); }
  bool try_lock() { return detail::raw_try_lock(m_); }
  void raw_unlock() { detail::raw_unlock(m_); }

 private:
  detail::RawMutex* m_;
};

template <class T>
class Mutex;
class Condvar;

// Exclusive access to a Mutex's data while it lives; movable, unlocks once.
template <class T>
class MutexGuard {
 public:
  MutexGuard(MutexGuard&& o) noexcept
      : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  // Releases the lock this guard held, then takes over o's.
  MutexGuard& operator=(MutexGuard&& o) noexcept(false) {
    if (this != &o) {
      release();
      lock_ = std::exchange(o.lock_, nullptr);
      poison_ = o.poison_;
    }
    return *this;
  }
  ~MutexGuard() noexcept(false) { release(); }
  T& operator*() const noexcept { return lock_->data_; }
  T* operator->() const noexcept { return &lock_->data_; }

  friend fmt::Result fmt_debug(const MutexGuard& g, fmt::Formatter& f) {
    return f.debug_struct("MutexGuard").field("lock", *g.lock_).finish();
  }

 private:
  friend class Mutex<T>;
  friend class Condvar;
  MutexGuard(Mutex<T>* m, poison::Guard p) noexcept : lock_(m), poison_(p) {}
  void release() {
    if (lock_) {
      lock_->poison_.done(poison_);
      lock_->inner_.raw_unlock();
      lock_ = nullptr;
    }
  }
  Mutex<T>* lock_;
  poison::Guard poison_;
};

template <class T>
class Mutex {
 public:
  template <class... A>
  explicit Mutex(A&&... args) : data_(std::forward<A>(args)...) {}
  // Only while unlocked; the moved-from Mutex may only be destroyed.
  Mutex(Mutex&& o)
      : inner_(std::move(o.inner_)), poison_(o.poison_.get()), data_(std::move(o.data_)) {}
  Mutex& operator=(Mutex&&) = delete;

  // Blocks until the lock is ours; a PoisonError still carries the guard.
  LockResult<MutexGuard<T>> lock() {
    inner_.raw_lock();
    return guard_();
  }
  TryLockResult<MutexGuard<T>> try_lock() {
    if (!inner_.try_lock()) return Err(TryLockError<MutexGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), MutexGuard<T>(this, poison_.guard()));
  }
  bool is_poisoned() const noexcept { return poison_.get(); }

  LockResult<T> into_inner() && { return detail::data_result(poison_.get(), std::move(data_)); }
  // Exclusive access through an exclusive reference to the Mutex: no locking needed.
  LockResult<T*> get_mut() { return detail::data_ptr_result(poison_.get(), &data_); }

  friend fmt::Result fmt_debug(const Mutex& m, fmt::Formatter& f) {
    auto r = const_cast<Mutex&>(m).try_lock();
    return detail::fmt_lock(f, "Mutex", r, m.poison_.get(), detail::LockedPlaceholder{});
  }

 private:
  friend class MutexGuard<T>;
  friend class Condvar;
  LockResult<MutexGuard<T>> guard_() {
    return detail::lock_result(poison_.get(), MutexGuard<T>(this, poison_.guard()));
  }
  MovableMutex inner_;
  poison::Flag poison_;
  T data_;
};

template <class T>
class ReentrantMutex;

// Shared access to a ReentrantMutex's data; movable, unlocks once.
template <class T>
class ReentrantMutexGuard {
 public:
  ReentrantMutexGuard(ReentrantMutexGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  ReentrantMutexGuard& operator=(ReentrantMutexGuard&&) = delete;
  ~ReentrantMutexGuard() noexcept(false) {
    if (lock_) detail::raw_unlock(&lock_->inner_);
  }
  const T& operator*() const noexcept { return lock_->data_; }
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class ReentrantMutex<T>;
  explicit ReentrantMutexGuard(const ReentrantMutex<T>* m) noexcept : lock_(m) {}
  const ReentrantMutex<T>* lock_;
};

// The POSIX mutex is set up in place by the constructor, so the object never moves.
template <class T>
class ReentrantMutex {
 public:
  template <class... A>
  explicit ReentrantMutex(A&&... args) : data_(std::forward<A>(args)...) {
    detail::reentrant_init(&inner_);
  }
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;
  ~ReentrantMutex() { detail::raw_destroy(&inner_); }

  [[nodiscard]] ReentrantMutexGuard<T> lock() const {
    detail::raw_lock(&inner_);
    return ReentrantMutexGuard<T>(this);
  }
  std::optional<ReentrantMutexGuard<T>> try_lock() const {
    if (!detail::raw_try_lock(&inner_)) return std::nullopt;
    return ReentrantMutexGuard<T>(this);
  }

  friend fmt::Result fmt_debug(const ReentrantMutex& m, fmt::Formatter& f) {
    auto s = f.debug_struct("ReentrantMutex");
    if (auto g = m.try_lock()) return s.field("data", **g).finish();
    return s.field("data", detail::LockedPlaceholder{}).finish();
  }

 private:
  friend class ReentrantMutexGuard<T>;
  mutable detail::RawMutex inner_;
  T data_;
};

} // namespace tavo::sync
