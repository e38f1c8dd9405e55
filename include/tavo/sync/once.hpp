// layer: std
// One-time initialisation. call_once runs its routine on exactly one thread; every other caller
// waits until it has finished (waiters queue on their own stacks and park, allocating nothing).
// A routine that panics poisons the Once: later call_once calls panic with "Once instance has
// previously been poisoned", while call_once_force runs its routine again with
// OnceState::poisoned() true. After completion every call is one acquire load.
#pragma once

#include <utility>

#include <tavo/detail/atomic.hpp>
#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::sync {

class Once;

// What an initialisation routine of call_once_force is told.
class OnceState {
 public:
  // Whether an earlier routine panicked.
  bool poisoned() const noexcept { return poisoned_; }
  // Ends the Once poisoned although the routine returns (as if it had panicked).
  void poison() const noexcept { set_state_on_drop_to_ = POISONED; }

  // OnceState { poisoned: false, set_state_on_drop_to: Cell { value: 3 } }
  friend TAVO_API fmt::Result fmt_debug(const OnceState& s, fmt::Formatter& f);

 private:
  friend class Once;
  static constexpr usize POISONED = 1;
  OnceState(bool poisoned, usize to) noexcept : poisoned_(poisoned), set_state_on_drop_to_(to) {}
  bool poisoned_;
  mutable usize set_state_on_drop_to_;
};

class Once {
 public:
  static constexpr usize INCOMPLETE = 0;
  static constexpr usize POISONED = 1;
  static constexpr usize RUNNING = 2;
  static constexpr usize COMPLETE = 3;
  static constexpr usize STATE_MASK = 3;

  constexpr Once() noexcept = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;

  template <class F>
  void call_once(F&& f) {
    if (state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE) [[likely]]
      return;
    call_inner(false, &invoke_plain<F>, &f);
  }
  template <class F>
  void call_once_force(F&& f) {
    if (state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE) [[likely]]
      return;
    call_inner(true, &invoke_with_state<F>, &f);
  }
  bool is_completed() const noexcept { return state_and_queue_.load(__ATOMIC_ACQUIRE) == COMPLETE; }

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
