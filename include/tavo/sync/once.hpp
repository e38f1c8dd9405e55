// layer: std
/// \file
/// \brief One-time initialisation: `Once`.
///
/// `call_once` runs its routine on exactly one thread; every other caller waits until it has
/// finished (waiters queue on their own stacks and park, allocating nothing), and later calls
/// return at once. After completion every call is one acquire load.
///
/// A routine that panics poisons the `Once`: later `call_once` calls panic with "Once instance
/// has previously been poisoned", while `call_once_force` runs its routine again with
/// `OnceState::poisoned()` true. A routine must not call its own `Once` (it would wait for
/// itself for ever).
///
/// Example (examples/doc/sync_once.cpp):
/// \include sync_once.cpp
#pragma once

#include <utility>

#include <tavo/detail/atomic.hpp>
#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::sync {

class Once;

/// What a routine of `call_once_force` is told.
class OnceState {
 public:
  /// Whether an earlier routine panicked (or asked for poison).
  bool poisoned() const noexcept { return poisoned_; }
  /// Ends the `Once` poisoned although the routine returns (as if it had panicked).
  void poison() const noexcept { set_state_on_drop_to_ = POISONED; }

  /// `OnceState { poisoned: false, set_state_on_drop_to: Cell { value: 3 } }`.
  friend TAVO_API fmt::Result fmt_debug(const OnceState& s, fmt::Formatter& f);

 private:
  friend class Once;
  static constexpr usize POISONED = 1;
  OnceState(bool poisoned, usize to) noexcept : poisoned_(poisoned), set_state_on_drop_to_(to) {}
  bool poisoned_;
  mutable usize set_state_on_drop_to_;
};

/// A one-time initialisation: usable from its constant initialisation on, not copyable, not
/// movable.
class Once {
 public:
  /// No routine has run to completion, none runs, none panicked.
  static constexpr usize INCOMPLETE = 0;
  /// A routine panicked (or asked for poison); only `call_once_force` runs another.
  static constexpr usize POISONED = 1;
  /// A routine runs; waiters are queued.
  static constexpr usize RUNNING = 2;
  /// A routine ran to completion: final.
  static constexpr usize COMPLETE = 3;
  /// The bits of the state word that hold the state (the rest, while RUNNING, the queue).
  static constexpr usize STATE_MASK = 3;

  /// An incomplete `Once`, as a constant initialiser.
  constexpr Once() noexcept = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  /// Runs `f()` if no routine has completed yet, on this thread only: other callers wait until
  /// it has finished. Returns at once when complete. Panics with "Once instance has previously
  /// been poisoned" when an earlier routine panicked; a panic of `f` poisons the `Once` and
  /// wakes the waiters.
  template <class F>
  void call_once(F&& f) {
    if (state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE) [[likely]]
      return;
    call_inner(false, &invoke_plain<F>, &f);
  }
  /// As `call_once`, but also runs over a poisoned `Once`: `f(state)` is told by
  /// `state.poisoned()` whether an earlier routine panicked. If `f` returns normally (and did not
  /// call `state.poison()`), the `Once` is complete.
  template <class F>
  void call_once_force(F&& f) {
    if (state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE) [[likely]]
      return;
    call_inner(true, &invoke_with_state<F>, &f);
  }
  /// Whether a routine ran to completion (false while one runs, and when poisoned).
  bool is_completed() const noexcept { return state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE; }

  /// The Debug form. Shows `Once { .. }`.
  friend fmt::Result fmt_debug(const Once&, fmt::Formatter& f) {
    return f.write_str("Once { .. }");
  }

 private:
  using Routine = void (*)(void* f, const OnceState& state);
  template <class F>
  static void invoke_plain(void* f, const OnceState&) {
    std::forward<F> (*static_cast<std::remove_reference_t<F>*>(f))();
  }
  template <class F>
  static void invoke_with_state(void* f, const OnceState& s) {
    std::forward<F> (*static_cast<std::remove_reference_t<F>*>(f))(s);
  }
  TAVO_API void call_inner(bool ignore_poisoning, Routine routine, void* f);

  // The state in the two low bits; while RUNNING, the newest waiter's address above them.
  tavo::detail::Atomic<usize> state_and_queue_{INCOMPLETE};
};

} // namespace tavo::sync
