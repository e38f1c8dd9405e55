// layer: std
/// \file
/// \brief Lock poisoning: `PoisonError`, `TryLockError` and the results of the lock operations.
///
/// A poisonable lock (`Mutex`, `RwLock`'s writers) remembers whether a thread panicked while
/// holding it: the guard records whether its thread was already panicking when the lock was
/// taken, and if the thread is panicking when the guard goes away (and was not before), the
/// lock's flag is set for good. Later lockers still get the lock, wrapped in a `PoisonError`
/// they may open with `into_inner()` to recover the data; `unwrap()` on such a result panics
/// with "called `Result::unwrap()` on an `Err` value: PoisonError { inner: .. }".
///
/// Example (examples/doc/sync_mutex.cpp):
/// \include sync_mutex.cpp
///
/// For compiled code, after the user API: `poison::Flag` and `poison::Guard`, the pieces a
/// poisoning lock is built from.
#pragma once

#include <utility>

#include <tavo/detail/atomic.hpp>

#include <tavo/panic_count.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::sync {

/// A lock was poisoned; the guard (or the data) that was acquired all the same is inside.
template <class G>
class PoisonError {
 public:
  /// Wraps the guard acquired in spite of the poison.
  explicit PoisonError(G guard) : guard_(std::move(guard)) {}
  /// The guard (or data), taken out.
  G into_inner() && { return std::move(guard_); }
  /// The guard (or data), borrowed.
  const G& get_ref() const noexcept { return guard_; }
  /// \copydoc get_ref
  G& get_mut() noexcept { return guard_; }

  /// The Debug form. Shows `PoisonError { inner: .. }`.
  friend fmt::Result fmt_debug(const PoisonError&, fmt::Formatter& f) {
    return f.write_str("PoisonError { inner: .. }");
  }
  /// "poisoned lock: another task failed inside", padded.
  friend fmt::Result fmt_display(const PoisonError&, fmt::Formatter& f) {
    return f.pad("poisoned lock: another task failed inside");
  }

 private:
  G guard_;
};

/// Why a `try_` lock operation gave no clean guard: the lock is poisoned (the guard is inside)
/// or busy (`WouldBlock`).
template <class G>
class TryLockError {
 public:
  /// The `Poisoned` variant.
  explicit TryLockError(PoisonError<G> e) : poisoned_(std::move(e)), would_block_(false) {}
  /// The `WouldBlock` variant: the lock is held elsewhere.
  static TryLockError would_block() { return TryLockError(); }

  /// Whether this is `WouldBlock`.
  bool is_would_block() const noexcept { return would_block_; }
  /// The `Poisoned` variant's error (with the guard); null for `WouldBlock`.
  PoisonError<G>* poisoned() noexcept { return would_block_ ? nullptr : &*poisoned_; }
  /// \copydoc poisoned
  const PoisonError<G>* poisoned() const noexcept { return would_block_ ? nullptr : &*poisoned_; }

  /// `WouldBlock` or `Poisoned(..)`.
  friend fmt::Result fmt_debug(const TryLockError& e, fmt::Formatter& f) {
    if (e.would_block_) return f.write_str("WouldBlock");
    return f.write_str("Poisoned(..)");
  }
  /// "try_lock failed because the operation would block" or "poisoned lock: another task
  /// failed inside", padded.
  friend fmt::Result fmt_display(const TryLockError& e, fmt::Formatter& f) {
    if (e.would_block_) return f.pad("try_lock failed because the operation would block");
    return f.pad("poisoned lock: another task failed inside");
  }

 private:
  TryLockError() : would_block_(true) {}
  std::optional<PoisonError<G>> poisoned_;
  bool would_block_;
};

/// What a blocking lock operation gives: the guard, or the guard inside a `PoisonError`.
template <class G>
using LockResult = Result<G, PoisonError<G>>;
/// What a `try_` lock operation gives: the guard, or why there is no clean one.
template <class G>
using TryLockResult = Result<G, TryLockError<G>>;

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The pieces every poisoning lock is built from.
/// @{

namespace poison {

/// What a poisoning guard remembers: whether its thread was panicking when the lock was taken.
struct Guard {
  /// The thread's `panicking()` at the time.
  bool panicking;
};

/// A lock's poison flag: false until a guard goes away during a panic that began while it was
/// held; then true for good.
class Flag {
 public:
  /// Not poisoned.
  constexpr Flag() noexcept = default;
  /// Poisoned or not, as given (a lock moved from another).
  constexpr explicit Flag(bool failed) noexcept : failed_(failed) {}
  /// The guard to keep while the lock is held; taken after the lock is acquired.
  Guard guard() const { return Guard{::tavo::panicking::panicking()}; }
  /// Called as the guard goes away, before the lock is released: sets the flag when the thread
  /// began panicking while it held the lock.
  void done(const Guard& g) {
    if (!g.panicking && ::tavo::panicking::panicking()) failed_.store(true);
  }
  /// Whether the lock is poisoned.
  bool get() const noexcept { return failed_.load(__ATOMIC_RELAXED); }

 private:
  tavo::detail::Atomic<bool> failed_{false};
};

} // namespace poison

/// @}

// The results every poisonable lock builds: one spelling for Mutex, RwLock and Condvar.
namespace detail {
// What a lock operation returns once it holds the lock: the guard (or whatever holds it), inside
// a PoisonError when the lock is poisoned.
template <class G>
LockResult<G> lock_result(bool poisoned, G&& g) {
  if (poisoned) [[unlikely]]
    return Err(PoisonError<G>(std::forward<G>(g)));
  return std::forward<G>(g);
}
// The same for a try_ operation that got the lock.
template <class G>
TryLockResult<G> try_lock_result(bool poisoned, G&& g) {
  if (poisoned) [[unlikely]]
    return Err(TryLockError<G>(PoisonError<G>(std::forward<G>(g))));
  return std::forward<G>(g);
}
// into_inner and get_mut: the data itself, or inside a PoisonError.
template <class T>
LockResult<T> data_result(bool poisoned, T&& data) {
  if (poisoned) return Err(PoisonError<T>(std::forward<T>(data)));
  return std::forward<T>(data);
}
template <class T>
LockResult<T*> data_ptr_result(bool poisoned, T* data) {
  if (poisoned) return Err(PoisonError<T*>(data));
  return data;
}
// The Debug form of a lock from a try_ result: its data (the placeholder while it is held
// elsewhere), whether it is poisoned, and "..".
template <class R, class Placeholder>
fmt::Result fmt_lock(fmt::Formatter& f, Str name, R& attempt, bool poisoned, Placeholder held) {
  auto s = f.debug_struct(name);
  if (attempt.is_ok())
    s.field("data", *attempt.value_unchecked());
  else if (auto* p = attempt.error_unchecked().poisoned())
    s.field("data", *p->get_ref());
  else
    s.field("data", held);
  s.field("poisoned", poisoned);
  return s.finish_non_exhaustive();
}
} // namespace detail

} // namespace tavo::sync
