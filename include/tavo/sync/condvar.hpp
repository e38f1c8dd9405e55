// layer: std
// Condition variables. A Condvar is bound to the first Mutex it waits with, for life: waiting
// with another one panics with "attempted to use a condition variable with two mutexes". Waits
// may wake spuriously (use the *_while forms to wait for a condition). Timed waits clamp their
// timeout to a thousand years; whether a wait timed out is judged by the monotonic clock, never
// by the wall clock the system call is given.
#pragma once

#include <tavo/sync/mutex.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::sync {

// Whether a timed wait ended because its time ran out.
class WaitTimeoutResult {
 public:
  constexpr explicit WaitTimeoutResult(bool timed_out) noexcept : timed_out_(timed_out) {}
  constexpr bool timed_out() const noexcept { return timed_out_; }
  friend fmt::Result fmt_debug(const WaitTimeoutResult& r, fmt::Formatter& f) {
    return f.debug_tuple("WaitTimeoutResult").field(r.timed_out_).finish();
  }

 private:
  bool timed_out_;
};

namespace detail {
TAVO_API void* condvar_new();
TAVO_API void condvar_delete(void* c);
TAVO_API void condvar_notify_one(void* c);
TAVO_API void condvar_notify_all(void* c);
TAVO_API void condvar_wait(void* c, void* m);
// True when woken before the (clamped) timeout, by the monotonic clock.
TAVO_API bool condvar_wait_timeout(void* c, void* m, time::Duration d);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void two_mutexes();
} // namespace detail

class Condvar {
 public:
  Condvar() : inner_(detail::condvar_new()) {}
  Condvar(const Condvar&) = delete;
  Condvar& operator=(const Condvar&) = delete;
  ~Condvar() { detail::condvar_delete(inner_); }

  // Releases the guard's mutex, waits for a notification (or a spurious wake-up), locks again.
  template <class T>
  LockResult<MutexGuard<T>> wait(MutexGuard<T> guard) {
    void* m = guard.lock_->inner_.raw();
    verify(m);
    detail::condvar_wait(inner_, m);
    return repoison(std::move(guard));
  }
  // Waits for as long as cond(data) holds.
  template <class T, class P>
  LockResult<MutexGuard<T>> wait_while(MutexGuard<T> guard, P cond) {
    while (cond(*guard)) {
      auto r = wait(std::move(guard));
      if (r.is_err()) return r;
      guard = std::move(r).value_unchecked();
    }
    return guard;
  }

  template <class T>
  using TimeoutResult = LockResult<std::pair<MutexGuard<T>, WaitTimeoutResult>>;

  template <class T>
  TimeoutResult<T> wait_timeout(MutexGuard<T> guard, time::Duration dur) {
    void* m = guard.lock_->inner_.raw();
    verify(m);
    const bool woken = detail::condvar_wait_timeout(inner_, m, dur);
    return with_poison(std::move(guard), WaitTimeoutResult(!woken));
  }
  template <class T>
  TimeoutResult<T> wait_timeout_ms(MutexGuard<T> guard, std::uint32_t ms) {
    return wait_timeout(std::move(guard), time::Duration::from_millis(ms));
  }
  // Waits for as long as cond(data) holds, at most `dur` in all; timed_out() tells whether the
  // condition still held when the time ran out.
  template <class T, class P>
  TimeoutResult<T> wait_timeout_while(MutexGuard<T> guard, time::Duration dur, P cond);

  void notify_one() { detail::condvar_notify_one(inner_); }
  void notify_all() { detail::condvar_notify_all(inner_); }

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

namespace detail {
// The monotonic clock in nanoseconds, for the deadline of wait_timeout_while.
TAVO_API std::uint64_t monotonic_nanos();
} // namespace detail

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
    auto r = wait_timeout(std::move(guard), rest);
    if (r.is_err()) return r;
    guard = std::move(r).value_unchecked().first;
  }
  return with_poison(std::move(guard), WaitTimeoutResult(false));
}

} // namespace tavo::sync
