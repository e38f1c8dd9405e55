// layer: std
// Reader-writer locks over POSIX rwlocks: many readers or one writer. RwLock<T> poisons (writers
// record panics; readers only see the flag); StaticRwLock is the runtime's static, non-poisoning
// form. Both catch a thread deadlocking on itself and panic instead of hanging:
//   "rwlock read lock would result in deadlock"   (read while this thread holds the write lock)
//   "rwlock write lock would result in deadlock"  (write while this thread holds any lock on it)
//   "rwlock maximum reader count exceeded"        (the system refuses another reader)
// Any other failure of the system lock is a fatal runtime error.
#pragma once

#include <tavo/detail/pthread_calls.hpp>
#include <tavo/sync/mutex.hpp>

namespace tavo::inline TAVO_ABI::sync {

namespace detail {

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

} // namespace detail

template <class T>
class RwLock;

template <class T>
class RwLockReadGuard {
 public:
  RwLockReadGuard(RwLockReadGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  RwLockReadGuard& operator=(RwLockReadGuard&&) = delete;
  ~RwLockReadGuard() noexcept(false) {
    if (lock_) detail::rwlock_read_unlock(lock_->inner_);
  }
  const T& operator*() const noexcept { return lock_->data_; }
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  explicit RwLockReadGuard(const RwLock<T>* l) noexcept : lock_(l) {}
  const RwLock<T>* lock_;
};

template <class T>
class RwLockWriteGuard {
 public:
  RwLockWriteGuard(RwLockWriteGuard&& o) noexcept
      : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  RwLockWriteGuard& operator=(RwLockWriteGuard&&) = delete;
  ~RwLockWriteGuard() noexcept(false) {
    if (lock_) {
      lock_->poison_.done(poison_);
      detail::rwlock_write_unlock(lock_->inner_);
    }
  }
  T& operator*() const noexcept { return lock_->data_; }
  T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  RwLockWriteGuard(RwLock<T>* l, poison::Guard p) noexcept : lock_(l), poison_(p) {}
  RwLock<T>* lock_;
  poison::Guard poison_;
};

template <class T>
class RwLock {
 public:
  template <class... A>
  explicit RwLock(A&&... args) : inner_(detail::rwlock_new()), data_(std::forward<A>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  ~RwLock() { detail::rwlock_delete(inner_); }

  LockResult<RwLockReadGuard<T>> read() const {
    detail::rwlock_read(inner_);
    return detail::lock_result(poison_.get(), RwLockReadGuard<T>(this));
  }
  TryLockResult<RwLockReadGuard<T>> try_read() const {
    if (!detail::rwlock_try_read(inner_))
      return Err(TryLockError<RwLockReadGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), RwLockReadGuard<T>(this));
  }
  LockResult<RwLockWriteGuard<T>> write() {
    detail::rwlock_write(inner_);
    return detail::lock_result(poison_.get(), RwLockWriteGuard<T>(this, poison_.guard()));
  }
  TryLockResult<RwLockWriteGuard<T>> try_write() {
    if (!detail::rwlock_try_write(inner_))
      return Err(TryLockError<RwLockWriteGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), RwLockWriteGuard<T>(this, poison_.guard()));
  }
  bool is_poisoned() const noexcept { return poison_.get(); }
  LockResult<T> into_inner() && { return detail::data_result(poison_.get(), std::move(data_)); }
  LockResult<T*> get_mut() { return detail::data_ptr_result(poison_.get(), &data_); }

  friend fmt::Result fmt_debug(const RwLock& l, fmt::Formatter& f) {
    auto r = l.try_read();
    return detail::fmt_lock(f, "RwLock", r, l.poison_.get(), detail::LockedPlaceholder{});
  }

 private:
  friend class RwLockReadGuard<T>;
  friend class RwLockWriteGuard<T>;
  detail::RawRwLock* inner_;
  poison::Flag poison_;
  T data_;
};

// A reader-writer lock in static storage: no initialisation call, never destroyed, no poisoning.
class StaticRwLock {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() noexcept(false) {
      if (l_) detail::rwlock_read_unlock(l_);
    }

   private:
    friend class StaticRwLock;
    explicit ReadGuard(detail::RawRwLock* l) noexcept : l_(l) {}
    detail::RawRwLock* l_;
  };
  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() noexcept(false) {
      if (l_) detail::rwlock_write_unlock(l_);
    }

   private:
    friend class StaticRwLock;
    explicit WriteGuard(detail::RawRwLock* l) noexcept : l_(l) {}
    detail::RawRwLock* l_;
  };

  constexpr StaticRwLock() noexcept = default;
  StaticRwLock(const StaticRwLock&) = delete;
  StaticRwLock& operator=(const StaticRwLock&) = delete;

  [[nodiscard]] ReadGuard read() {
    detail::rwlock_read(&raw_);
    return ReadGuard(&raw_);
  }
  [[nodiscard]] WriteGuard write() {
    detail::rwlock_write(&raw_);
    return WriteGuard(&raw_);
  }

 private:
  detail::RawRwLock raw_;
};

} // namespace tavo::sync
