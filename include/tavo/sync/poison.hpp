// layer: std
// Lock poisoning. A poisonable lock remembers whether a thread panicked while holding it: the
// guard records whether its thread was already panicking when the lock was taken, and if the
// thread is panicking when the guard goes away (and was not before), the lock's flag is set for
// good. Later lockers still get the lock, wrapped in a PoisonError they may unwrap with
// into_inner() to recover the data.
#pragma once

#include <utility>

#include <tavo/detail/atomic.hpp>

#include <tavo/panic_count.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::sync {

template <class G>
class PoisonError {
 public:
  explicit PoisonError(G guard) : guard_(std::move(guard)) {}
  G into_inner() && { return std::move(guard_); }
  const G& get_ref() const noexcept { return guard_; }
  G& get_mut() noexcept { return guard_; }

  friend fmt::Result fmt_debug(const PoisonError&, fmt::Formatter& f) {
    return f.write_str("PoisonError { inner: .. }");
  }
  friend fmt::Result fmt_display(const PoisonError&, fmt::Formatter& f) {
    return f.pad("poisoned lock: another task failed inside");
  }

 private:
  G guard_;
};

// Why try_lock gave no clean guard: the lock is poisoned (the guard is inside) or busy.
template <class G>
class TryLockError {
 public:
  explicit TryLockError(PoisonError<G> e) : poisoned_(std::move(e)), would_block_(false) {}
  static TryLockError would_block() { return TryLockError(); }

  bool is_would_block() const noexcept { return would_block_; }
  // The poisoned variant's error; null for WouldBlock.
  PoisonError<G>* poisoned() noexcept { return would_block_ ? nullptr : &*poisoned_; }
  const PoisonError<G>* poisoned() const noexcept { return would_block_ ? nullptr : &*poisoned_; }

  friend fmt::Result fmt_debug(const TryLockError& e, fmt::Formatter& f) {
    if (e.would_block_) return f.write_str("WouldBlock");
    return f.write_str("Poisoned(..)");
  }
  friend fmt::Result fmt_display(const TryLockError& e, fmt::Formatter& f) {
    if (e.would_block_) return f.pad("try_lock failed because the operation would block");
    return f.pad("poisoned lock: another task failed inside");
  }

 private:
  TryLockError() : would_block_(true) {}
  std::optional<PoisonError<G>> poisoned_;
  bool would_block_;
};

template <class G>
using LockResult = Result<G, PoisonError<G>>;
template <class G>
using TryLockResult = Result<G, TryLockError<G>>;

// The results every poisonable lock builds: one spelling for Mutex, RwLock and Condvar.
namespace detail {
// What a lock operation returns once it holds the lock: the guard (or whatever holds it), inside
// a PoisonError when the lock is poisoned.
template <class G>
LockResult<G> lock_result(bool poisoned, G&& g) {
  if (poisoned) [[unlikely]]
    return Err(PoisonError<G>(std::move(g)));
  return std::move(g);
}
// The same for a try_ operation that got the lock.
template <class G>
TryLockResult<G> try_lock_result(bool poisoned, G&& g) {
  if (poisoned) [[unlikely]]
    return Err(TryLockError<G>(PoisonError<G>(std::move(g))));
  return std::move(g);
}
// into_inner and get_mut: the data itself, or inside a PoisonError.
template <class T>
LockResult<T> data_result(bool poisoned, T&& data) {
  if (poisoned) return Err(PoisonError<T>(std::move(data)));
  return std::move(data);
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

namespace poison {

// What a poisoning guard remembers: whether its thread was panicking when the lock was taken.
struct Guard {
  bool panicking;
};

class Flag {
 public:
  constexpr Flag() noexcept = default;
  constexpr explicit Flag(bool failed) noexcept : failed_(failed) {}
  Guard guard() const { return Guard{::tavo::panicking::panicking()}; }
  // Called as the guard goes away, before the lock is released.
  void done(const Guard& g) {
    if (!g.panicking && ::tavo::panicking::panicking()) failed_.store(true);
  }
  bool get() const noexcept { return failed_.load(__ATOMIC_RELAXED); }

 private:
  tavo::detail::Atomic<bool> failed_{false};
};

} // namespace poison

} // namespace tavo::sync
