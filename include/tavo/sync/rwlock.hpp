// layer: std
/// \file
/// \brief Reader-writer locks over POSIX rwlocks: many readers or one writer.
///
/// `RwLock<T>` guards a value: `read()` gives shared access through a `RwLockReadGuard`,
/// `write()` exclusive access through a `RwLockWriteGuard`. A writer that panics while it holds
/// the lock poisons it (readers only see the flag, they never set it); later lockers still get
/// the lock, inside a `PoisonError`.
///
/// Instead of hanging when a thread would deadlock on itself, the lock panics:
/// - "rwlock read lock would result in deadlock": a read while this thread holds the write lock;
/// - "rwlock write lock would result in deadlock": a write while this thread holds any lock on
///   it (up to 16 nested read locks per thread are tracked; a write over a deeper one is not
///   caught);
/// - "rwlock maximum reader count exceeded": the system refuses another reader.
///
/// Any other failure of the system lock is a fatal runtime error.
///
/// Example (examples/doc/sync_rwlock.cpp):
/// \include sync_rwlock.cpp
///
/// For compiled code, after the user API: `StaticRwLock`, the runtime's static, non-poisoning
/// form (the panic hook's lock).
#pragma once

#include <tavo/detail/rvalue_only.hpp>
#include <tavo/detail/rwlock.hpp>
#include <tavo/sync/mutex.hpp>

namespace tavo::inline TAVO_ABI::sync {

template <class T>
class RwLock;

/// Shared access to an `RwLock`'s data; releases its read lock once, when destroyed. A
/// moved-from guard holds nothing and may only be destroyed.
template <class T>
class RwLockReadGuard {
 public:
  /// Takes over `o`'s read lock.
  RwLockReadGuard(RwLockReadGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  RwLockReadGuard& operator=(RwLockReadGuard&&) = delete;
  /// Releases the read lock.
  ~RwLockReadGuard() noexcept(false) {
    if (lock_) detail::rwlock_read_unlock(lock_->inner_);
  }
  /// The data, shared with the other readers.
  const T& operator*() const noexcept { return lock_->data_; }
  /// \copydoc operator*
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  explicit RwLockReadGuard(const RwLock<T>* l) noexcept : lock_(l) {}
  const RwLock<T>* lock_;
};

/// Exclusive access to an `RwLock`'s data; releases the write lock once, when destroyed,
/// poisoning the lock if the thread began panicking while it held it. A moved-from guard holds
/// nothing and may only be destroyed.
template <class T>
class RwLockWriteGuard {
 public:
  /// Takes over `o`'s write lock.
  RwLockWriteGuard(RwLockWriteGuard&& o) noexcept
      : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  RwLockWriteGuard& operator=(RwLockWriteGuard&&) = delete;
  /// Records a panic that began while the lock was held, then releases it.
  ~RwLockWriteGuard() noexcept(false) {
    if (lock_) {
      lock_->poison_.done(poison_);
      detail::rwlock_write_unlock(lock_->inner_);
    }
  }
  /// The data, for this guard alone.
  T& operator*() const noexcept { return lock_->data_; }
  /// \copydoc operator*
  T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class RwLock<T>;
  RwLockWriteGuard(RwLock<T>* l, poison::Guard p) noexcept : lock_(l), poison_(p) {}
  RwLock<T>* lock_;
  poison::Guard poison_;
};

/// A value behind a reader-writer lock. The lock lives in an allocation of its own (cache-line
/// aligned); the `RwLock` does not move.
template <class T>
class RwLock {
 public:
  /// A lock around `T(args...)`, unlocked and not poisoned.
  template <class... A>
  explicit RwLock(A&&... args) : inner_(detail::rwlock_new()), data_(std::forward<A>(args)...) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  /// Destroys the lock; no guard may be left.
  ~RwLock() { detail::rwlock_delete(inner_); }

  /// Blocks until no writer holds the lock, then reads (the guard inside a `PoisonError` when
  /// poisoned). Panics with "rwlock read lock would result in deadlock" when this thread holds
  /// the write lock, "rwlock maximum reader count exceeded" when the system refuses a reader.
  LockResult<RwLockReadGuard<T>> read() const {
    detail::rwlock_read(inner_);
    return detail::lock_result(poison_.get(), RwLockReadGuard<T>(this));
  }
  /// A read guard if that needs no waiting: `WouldBlock` while a writer holds the lock,
  /// `Poisoned` (with the guard) when poisoned.
  TryLockResult<RwLockReadGuard<T>> try_read() const {
    if (!detail::rwlock_try_read(inner_))
      return Err(TryLockError<RwLockReadGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), RwLockReadGuard<T>(this));
  }
  /// Blocks until no one else holds the lock, then writes (the guard inside a `PoisonError`
  /// when poisoned). Panics with "rwlock write lock would result in deadlock" when this thread
  /// holds any lock on it.
  LockResult<RwLockWriteGuard<T>> write() {
    detail::rwlock_write(inner_);
    return detail::lock_result(poison_.get(), RwLockWriteGuard<T>(this, poison_.guard()));
  }
  /// A write guard if that needs no waiting: `WouldBlock` while anyone holds the lock,
  /// `Poisoned` (with the guard) when poisoned.
  TryLockResult<RwLockWriteGuard<T>> try_write() {
    if (!detail::rwlock_try_write(inner_))
      return Err(TryLockError<RwLockWriteGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), RwLockWriteGuard<T>(this, poison_.guard()));
  }
  /// Whether a writer panicked while holding the lock. Nothing clears it.
  bool is_poisoned() const noexcept { return poison_.get(); }
  /// The data, taken out (inside a `PoisonError` when poisoned); the lock may only be destroyed
  /// afterwards.
  LockResult<T> into_inner() && { return detail::data_result(poison_.get(), std::move(data_)); }
  /// On a named lock: a compile error that says to write `std::move(l).into_inner()`.
  LockResult<T> into_inner(tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object =
                               {}) const& = delete; // write std::move(l).into_inner()
  /// The data through an exclusive reference: no locking needed (inside a `PoisonError` when
  /// poisoned).
  LockResult<T*> get_mut() { return detail::data_ptr_result(poison_.get(), &data_); }

  /// The Debug form. `RwLock { data: 5, poisoned: false, .. }`; the data reads "\<locked\>" while a
  /// writer holds the lock.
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

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The runtime's own reader-writer lock.
/// @{

/// A reader-writer lock in static storage: usable from its constant initialisation on, never
/// destroyed, no poisoning, no data of its own. The same deadlock panics as `RwLock`.
class StaticRwLock {
 public:
  /// Holds a read lock; releases it when destroyed. A moved-from guard holds nothing.
  class ReadGuard {
   public:
    /// Takes over `o`'s read lock.
    ReadGuard(ReadGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    /// Releases the read lock.
    ~ReadGuard() noexcept(false) {
      if (l_) detail::rwlock_read_unlock(l_);
    }

   private:
    friend class StaticRwLock;
    explicit ReadGuard(detail::RawRwLock* l) noexcept : l_(l) {}
    detail::RawRwLock* l_;
  };
  /// Holds the write lock; releases it when destroyed. A moved-from guard holds nothing.
  class WriteGuard {
   public:
    /// Takes over `o`'s write lock.
    WriteGuard(WriteGuard&& o) noexcept : l_(std::exchange(o.l_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    /// Releases the write lock.
    ~WriteGuard() noexcept(false) {
      if (l_) detail::rwlock_write_unlock(l_);
    }

   private:
    friend class StaticRwLock;
    explicit WriteGuard(detail::RawRwLock* l) noexcept : l_(l) {}
    detail::RawRwLock* l_;
  };

  /// The unlocked lock, as a constant initialiser.
  constexpr StaticRwLock() noexcept = default;
  StaticRwLock(const StaticRwLock&) = delete;
  StaticRwLock& operator=(const StaticRwLock&) = delete;

  /// Blocks until no writer holds the lock; panics as `RwLock::read` does.
  [[nodiscard]] ReadGuard read() {
    detail::rwlock_read(&raw_);
    return ReadGuard(&raw_);
  }
  /// Blocks until no one else holds the lock; panics as `RwLock::write` does.
  [[nodiscard]] WriteGuard write() {
    detail::rwlock_write(&raw_);
    return WriteGuard(&raw_);
  }

 private:
  detail::RawRwLock raw_;
};

/// @}

} // namespace tavo::sync
