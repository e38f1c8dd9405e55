// layer: std
/// \file
/// \brief Condition variables: `Condvar`, waiting with a `Mutex`'s guard.
///
/// A thread holding a `MutexGuard` waits on a `Condvar`: the wait releases the mutex, sleeps
/// until another thread calls `notify_one()` or `notify_all()`, and locks the mutex again
/// before it returns the guard. Waits may wake spuriously: use the `*_while` forms to wait for
/// a condition.
///
/// A `Condvar` is bound to the first mutex it waits with, for life: a wait with another one
/// panics with "attempted to use a condition variable with two mutexes". Timed waits clamp
/// their timeout to a thousand years; whether a wait timed out is judged by the monotonic
/// clock, never by the wall clock the system call is given. Each wait checks the mutex's
/// poison flag after it wakes: a poisoned mutex gives the guard back inside a `PoisonError`.
///
/// Example (examples/doc/sync_condvar.cpp):
/// \include sync_condvar.cpp
#pragma once

#include <tavo/detail/condvar.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/sync/mutex.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::sync {

/// Whether a timed wait ended because its time ran out.
class WaitTimeoutResult {
 public:
  /// The outcome of a wait.
  constexpr explicit WaitTimeoutResult(bool timed_out) noexcept : timed_out_(timed_out) {}
  /// True when the time ran out (for the `_while` form: with the condition still holding).
  constexpr bool timed_out() const noexcept { return timed_out_; }
  /// `WaitTimeoutResult(true)`.
  friend fmt::Result fmt_debug(const WaitTimeoutResult& r, fmt::Formatter& f) {
    return f.debug_tuple("WaitTimeoutResult").field(r.timed_out_).finish();
  }

 private:
  bool timed_out_;
};

/// A condition variable. Not copyable and not movable; its POSIX condition variable lives in
/// an allocation of its own.
class Condvar {
 public:
  /// A condition variable not yet bound to a mutex.
  Condvar() : inner_(detail::condvar_new()) {}
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;
  /// Destroys the condition variable; no thread may be waiting on it.
  ~Condvar() { detail::condvar_delete(inner_); }

  /// Releases the guard's mutex, waits for a notification (or a spurious wake-up) and locks the
  /// mutex again: the guard comes back, inside a `PoisonError` when the mutex is poisoned.
  /// Panics with "attempted to use a condition variable with two mutexes" when this condition
  /// variable waited with another mutex before.
  template <class T>
  LockResult<MutexGuard<T>> wait(MutexGuard<T> guard) {
    void* m = guard.lock_->inner_.raw();
    verify(m);
    detail::condvar_wait(inner_, m);
    return repoison(std::move(guard));
  }
  /// Waits for as long as `cond(data)` holds (true at once if it does not): wake-ups that find
  /// it still holding wait again. Stops at the first poisoned wake-up, returning its error.
  template <class T, class P>
  LockResult<MutexGuard<T>> wait_while(MutexGuard<T> guard, P cond) {
    while (cond(*guard)) {
      guard = TAVO_TRY(wait(std::move(guard)));
    }
    return guard;
  }

  /// What a timed wait gives: the guard and whether the time ran out, inside a `PoisonError`
  /// when the mutex is poisoned.
  template <class T>
  using TimeoutResult = LockResult<std::pair<MutexGuard<T>, WaitTimeoutResult>>;

  /// As `wait`, for at most `dur` (clamped to a thousand years); `timed_out()` is true when no
  /// wake-up came before the time ran out by the monotonic clock. Same panic as `wait`.
  template <class T>
  TimeoutResult<T> wait_timeout(MutexGuard<T> guard, time::Duration dur) {
    void* m = guard.lock_->inner_.raw();
    verify(m);
    const bool woken = detail::condvar_wait_timeout(inner_, m, dur);
    return with_poison(std::move(guard), WaitTimeoutResult(!woken));
  }
  /// `wait_timeout` for `ms` milliseconds.
  template <class T>
  TimeoutResult<T> wait_timeout_ms(MutexGuard<T> guard, std::uint32_t ms) {
    return wait_timeout(std::move(guard), time::Duration::from_millis(ms));
  }
  /// Waits for as long as `cond(data)` holds, at most `dur` in all (measured from the call by the
  /// monotonic clock); `timed_out()` tells whether the condition still held when the time ran
  /// out.
  template <class T, class P>
  TimeoutResult<T> wait_timeout_while(MutexGuard<T> guard, time::Duration dur, P cond);

  /// Wakes one thread waiting on this condition variable, if any.
  void notify_one() { detail::condvar_notify_one(inner_); }
  /// Wakes every thread waiting on it.
  void notify_all() { detail::condvar_notify_all(inner_); }

  /// The Debug form. Shows `Condvar { .. }`.
  friend fmt::Result fmt_debug(const Condvar&, fmt::Formatter& f) {
    return f.write_str("Condvar { .. }");
  }

 private:
  void verify(void* m) {
    const auto addr = reinterpret_cast<usize>(m);
    usize seen = 0;
    if (!check_.compare_exchange(seen, addr) && seen != addr) [[unlikely]]
      detail::two_mutexes();
  }
  template <class T>
  static LockResult<MutexGuard<T>> repoison(MutexGuard<T> guard) {
    const bool poisoned = guard.lock_->poison_.get();
    return detail::lock_result(poisoned, std::move(guard));
  }
  template <class T>
  static TimeoutResult<T> with_poison(MutexGuard<T> guard, WaitTimeoutResult r) {
    const bool poisoned = guard.lock_->poison_.get();
    return detail::lock_result(poisoned,
                               std::pair<MutexGuard<T>, WaitTimeoutResult>(std::move(guard), r));
  }

  void* inner_;
  // The address of the POSIX mutex of the first wait; 0 before it.
  tavo::detail::Atomic<usize> check_{0};
};

template <class T, class P>
Condvar::TimeoutResult<T> Condvar::wait_timeout_while(MutexGuard<T> guard, time::Duration dur,
                                                      P cond) {
  const std::uint64_t start = detail::monotonic_nanos();
  const auto total = dur.as_nanos();
  while (cond(*guard)) {
    const u128 spent = detail::monotonic_nanos() - start;
    if (spent >= total) return with_poison(std::move(guard), WaitTimeoutResult(true));
    const u128 left = total - spent;
    const auto rest =
        time::Duration::make(std::uint64_t(left / 1000000000u), std::uint32_t(left % 1000000000u));
    guard = TAVO_TRY(wait_timeout(std::move(guard), rest)).first;
  }
  return with_poison(std::move(guard), WaitTimeoutResult(false));
}

} // namespace tavo::sync
