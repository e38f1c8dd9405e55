// layer: std
/// \file
/// \brief Mutual exclusion over POSIX mutexes: `Mutex<T>` and `ReentrantMutex<T>`.
///
/// - `Mutex<T>` is the poisoning mutex around a value: `lock()` gives a `MutexGuard`, the only
///   way to reach the data, and unlocks when the guard goes away. A thread that panics while it
///   holds the guard poisons the mutex (tavo/sync/poison.hpp): later lockers still get the lock,
///   inside a `PoisonError`. Its POSIX mutex lives in an allocation of its own, so the `Mutex`
///   itself may move while it is unlocked.
/// - `ReentrantMutex<T>` may be locked again by the thread that holds it and gives shared
///   (const) access to its data; it does not poison and does not move.
///
/// Locking a `Mutex` the calling thread already holds deadlocks. None of these types is
/// copyable.
///
/// Example (examples/doc/sync_mutex.cpp):
/// \include sync_mutex.cpp
///
/// For compiled code and the runtime's own locks, after the user API: `StaticMutex` (a mutex in
/// static storage: no initialisation call, no allocation, never destroyed, no poisoning) and
/// `MovableMutex` (the owned heap mutex inside `Mutex`).
#pragma once

#include <tavo/detail/raw_mutex.hpp>
#include <tavo/detail/rvalue_only.hpp>
#include <tavo/sync/poison.hpp>

namespace tavo::inline TAVO_ABI::sync {

template <class T>
class Mutex;
class Condvar;
class MovableMutex;

namespace detail {
// MovableMutex named through T, so that its definition may follow the user API.
template <class T, class M>
struct After {
  using type = M;
};
} // namespace detail

/// Exclusive access to a `Mutex`'s data for as long as the guard lives; unlocks once, when it is
/// destroyed. If the thread is panicking then (and was not when it locked), the mutex is
/// poisoned for good. A moved-from guard holds nothing: it may only be destroyed or assigned to.
template <class T>
class MutexGuard {
 public:
  /// Takes over `o`'s lock; `o` holds nothing afterwards.
  MutexGuard(MutexGuard&& o) noexcept
      : lock_(std::exchange(o.lock_, nullptr)), poison_(o.poison_) {}
  /// Releases the lock this guard held (poisoning it as the destructor would), then takes over
  /// `o`'s.
  MutexGuard& operator=(MutexGuard&& o) noexcept(false) {
    if (this != &o) {
      release();
      lock_ = std::exchange(o.lock_, nullptr);
      poison_ = o.poison_;
    }
    return *this;
  }
  /// Unlocks, recording a panic that began while the lock was held.
  ~MutexGuard() noexcept(false) { release(); }
  /// The data; valid while the guard holds the lock.
  T& operator*() const noexcept { return lock_->data_; }
  /// \copydoc operator*
  T* operator->() const noexcept { return &lock_->data_; }

  /// The Debug form. Shows `MutexGuard { lock: Mutex { data: .., poisoned: false, .. } }`.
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

/// A value behind a poisoning mutex: the data is reached only through the `MutexGuard` that
/// `lock()` and `try_lock()` give.
template <class T>
class Mutex {
 public:
  /// A mutex around `T(args...)`, unlocked and not poisoned. Allocates the POSIX mutex; if the
  /// system refuses to create it, panics with "called `Result::unwrap()` on an `Err` value".
  template <class... A>
  explicit Mutex(A&&... args) : data_(std::forward<A>(args)...) {}
  /// Only while unlocked: takes over `o`'s POSIX mutex, poison flag and data. The moved-from
  /// `Mutex` may only be destroyed.
  Mutex(Mutex&& o)
      : inner_(std::move(o.inner_)), poison_(o.poison_.get()), data_(std::move(o.data_)) {}
  Mutex& operator=(Mutex&&) = delete;

  /// Blocks until the lock is this thread's and returns the guard; when the mutex is poisoned,
  /// the guard comes inside the `PoisonError` (the lock is held all the same). Deadlocks if this
  /// thread already holds it.
  LockResult<MutexGuard<T>> lock() {
    inner_.raw_lock();
    return guard_();
  }
  /// The guard if the lock is free now, without waiting: `WouldBlock` when another guard holds
  /// it (this thread's included), `Poisoned` (with the guard) when it is poisoned.
  TryLockResult<MutexGuard<T>> try_lock() {
    if (!inner_.try_lock()) return Err(TryLockError<MutexGuard<T>>::would_block());
    return detail::try_lock_result(poison_.get(), MutexGuard<T>(this, poison_.guard()));
  }
  /// Whether a thread panicked while holding the lock. Nothing clears it.
  bool is_poisoned() const noexcept { return poison_.get(); }

  /// The data, taken out of the mutex (inside a `PoisonError` when poisoned); the mutex may only
  /// be destroyed afterwards.
  LockResult<T> into_inner() && { return detail::data_result(poison_.get(), std::move(data_)); }
  /// On a named mutex: a compile error that says to write `std::move(m).into_inner()`.
  LockResult<T> into_inner(tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object =
                               {}) const& = delete; // write std::move(m).into_inner()
  /// The data through an exclusive reference to the `Mutex`: no locking needed (inside a
  /// `PoisonError` when poisoned).
  LockResult<T*> get_mut() { return detail::data_ptr_result(poison_.get(), &data_); }

  /// The Debug form. `Mutex { data: 5, poisoned: false, .. }`; the data reads "\<locked\>" while a
  /// guard holds the lock (Debug only tries it).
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
  typename detail::After<T, MovableMutex>::type inner_;
  poison::Flag poison_;
  T data_;
};

template <class T>
class ReentrantMutex;

/// Shared access to a `ReentrantMutex`'s data; unlocks once, when destroyed. A moved-from guard
/// holds nothing and may only be destroyed.
template <class T>
class ReentrantMutexGuard {
 public:
  /// Takes over `o`'s hold on the lock.
  ReentrantMutexGuard(ReentrantMutexGuard&& o) noexcept : lock_(std::exchange(o.lock_, nullptr)) {}
  ReentrantMutexGuard& operator=(ReentrantMutexGuard&&) = delete;
  /// Unlocks one level of this thread's hold.
  ~ReentrantMutexGuard() noexcept(false) {
    if (lock_) detail::raw_unlock(&lock_->inner_);
  }
  /// The data, shared: other guards of the same thread may read it too.
  const T& operator*() const noexcept { return lock_->data_; }
  /// \copydoc operator*
  const T* operator->() const noexcept { return &lock_->data_; }

 private:
  friend class ReentrantMutex<T>;
  explicit ReentrantMutexGuard(const ReentrantMutex<T>* m) noexcept : lock_(m) {}
  const ReentrantMutex<T>* lock_;
};

/// A mutex that the thread holding it may lock again; each guard releases one level. It gives
/// shared access only (wrap the data in a `cell::RefCell` to change it) and never poisons. The
/// POSIX mutex is set up in place by the constructor, so the object never moves.
template <class T>
class ReentrantMutex {
 public:
  /// A reentrant mutex around `T(args...)`.
  template <class... A>
  explicit ReentrantMutex(A&&... args) : data_(std::forward<A>(args)...) {
    detail::reentrant_init(&inner_);
  }
  ReentrantMutex(const ReentrantMutex&) = delete;
  ReentrantMutex& operator=(const ReentrantMutex&) = delete;
  /// Destroys the POSIX mutex; no guard may be left.
  ~ReentrantMutex() { detail::raw_destroy(&inner_); }

  /// Blocks until no other thread holds the lock, then takes one more level of it.
  [[nodiscard]] ReentrantMutexGuard<T> lock() const {
    detail::raw_lock(&inner_);
    return ReentrantMutexGuard<T>(this);
  }
  /// A guard if no other thread holds the lock now; none otherwise.
  std::optional<ReentrantMutexGuard<T>> try_lock() const {
    if (!detail::raw_try_lock(&inner_)) return std::nullopt;
    return ReentrantMutexGuard<T>(this);
  }

  /// `ReentrantMutex { data: 5 }`, the data "\<locked\>" while another thread holds it.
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

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The mutexes of the runtime's own process-wide state and the one inside `Mutex`.
/// @{

class StaticMutex;

/// Holds a `StaticMutex` and unlocks it when destroyed. A moved-from guard holds nothing.
class StaticMutexGuard {
 public:
  /// Takes over `o`'s hold on the lock.
  StaticMutexGuard(StaticMutexGuard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  StaticMutexGuard& operator=(StaticMutexGuard&&) = delete;
  /// Unlocks.
  ~StaticMutexGuard() noexcept(false) {
    if (m_) detail::raw_unlock(m_);
  }

 private:
  friend class StaticMutex;
  explicit StaticMutexGuard(detail::RawMutex* m) noexcept : m_(m) {}
  detail::RawMutex* m_;
};

/// A mutex in static storage: usable from its constant initialisation on (no initialisation
/// call, no allocation), never destroyed, no poisoning, no data of its own. Locking it twice
/// from one thread deadlocks.
class StaticMutex {
 public:
  /// The unlocked mutex, as a constant initialiser.
  constexpr StaticMutex() noexcept = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  /// Blocks until the lock is this thread's; the guard unlocks it.
  [[nodiscard]] StaticMutexGuard lock() {
    detail::raw_lock(&raw_);
    return StaticMutexGuard(&raw_);
  }
  /// Locks without a guard, for code that must unlock elsewhere (both sides of a fork, say).
  void raw_lock() { detail::raw_lock(&raw_); }
  /// Unlocks a `raw_lock()`; the calling thread must hold the lock.
  void raw_unlock() { detail::raw_unlock(&raw_); }

 private:
  detail::RawMutex raw_;
};

/// An owned, heap-allocated POSIX mutex of the normal kind: it keeps its address when its owner
/// moves. Creating it panics with "called `Result::unwrap()` on an `Err` value" when the system
/// refuses. A moved-from one owns nothing and may only be destroyed.
class MovableMutex {
 public:
  /// Allocates and initialises the mutex, unlocked.
  MovableMutex() : m_(detail::movable_new()) {}
  /// Takes over `o`'s mutex.
  MovableMutex(MovableMutex&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
  MovableMutex& operator=(MovableMutex&&) = delete;
  /// Destroys and frees the mutex; it must be unlocked.
  ~MovableMutex() {
    if (m_) detail::movable_delete(m_);
  }
  /// The address of the POSIX mutex (what a condition variable waits with).
  void* raw() const noexcept { return m_; }
  /// Blocks until the lock is this thread's.
  void raw_lock() { detail::raw_lock(m_); }
  /// Locks if the mutex is free now; whether it did.
  bool try_lock() { return detail::raw_try_lock(m_); }
  /// Unlocks; the calling thread must hold the lock.
  void raw_unlock() { detail::raw_unlock(m_); }

 private:
  detail::RawMutex* m_;
};

/// @}

} // namespace tavo::sync
