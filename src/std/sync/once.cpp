// The Once state machine and its waiter queue. Waiters live on the stacks of the waiting threads
// (aligned so the low two address bits are free for the state); only the thread that ran the
// routine pops them, all at once, when it publishes the final state.
#include <atomic>
#include <tavo/sync/once.hpp>
#include <tavo/thread.hpp>

namespace tavo::inline TAVO_ABI::sync {

namespace {

struct Waiter {
  std::optional<thread::Thread> thread;
  std::atomic<bool> signaled{false};
  Waiter* next;
};
// The state's two bits sit in the low bits of a waiter's address.
static_assert(alignof(Waiter) >= 4);

// Publishes the final state when it goes away (also while a panic unwinds the routine) and wakes
// every waiter.
class WaiterQueue {
 public:
  WaiterQueue(tavo::detail::Atomic<usize>& word, usize to) noexcept
      : word_(word), set_state_on_drop_to(to) {}
  WaiterQueue(const WaiterQueue&) = delete;
  ~WaiterQueue() noexcept(false) {
    const usize prev = word_.exchange(set_state_on_drop_to);
    TAVO_ASSERT_EQ(prev & Once::STATE_MASK, Once::RUNNING);
    auto* w = reinterpret_cast<Waiter*>(prev & ~Once::STATE_MASK);
    while (w != nullptr) {
      // next and the handle first: the waiter's frame may vanish once signaled is set.
      Waiter* next = w->next;
      if (!w->thread) [[unlikely]]
        option::expect_failed(panic_messages::OPTION_UNWRAP_NONE, TAVO_HERE());
      thread::Thread t = std::move(*w->thread);
      w->thread.reset();
      w->signaled.store(true, std::memory_order_release);
      t.unpark();
      w = next;
    }
  }
  tavo::detail::Atomic<usize>& word_;
  usize set_state_on_drop_to;
};

void wait(tavo::detail::Atomic<usize>& word, usize current) {
  for (;;) {
    if ((current & Once::STATE_MASK) != Once::RUNNING) return;
    Waiter node;
    node.thread = thread::current();
    node.next = reinterpret_cast<Waiter*>(current & ~Once::STATE_MASK);
    const usize me = reinterpret_cast<usize>(&node) | Once::RUNNING;
    if (!word.compare_exchange(current, me))
      continue; // `current` holds the new value; the handle is dropped with the node
    while (!node.signaled.load(std::memory_order_acquire)) thread::park();
    return;
  }
}

} // namespace

fmt::Result fmt_debug(const OnceState& s, fmt::Formatter& f) {
  struct CellView {
    usize v;
    fmt::Result fmt_debug(fmt::Formatter& g) const {
      return g.debug_struct("Cell").field("value", v).finish();
    }
  };
  return f.debug_struct("OnceState")
      .field("poisoned", s.poisoned_)
      .field("set_state_on_drop_to", CellView{s.set_state_on_drop_to_})
      .finish();
}

void Once::call_inner(bool ignore_poisoning, Routine routine, void* f) {
  usize state = state_and_queue_.load(__ATOMIC_ACQUIRE);
  for (;;) {
    switch (state) {
    case POISONED:
      if (!ignore_poisoning) TAVO_PANIC("Once instance has previously been poisoned");
      [[fallthrough]];
    case INCOMPLETE: {
      if (!state_and_queue_.compare_exchange(state, RUNNING)) continue;
      WaiterQueue queue(state_and_queue_, POISONED);
      const OnceState once_state(state == POISONED, COMPLETE);
      routine(f, once_state);
      queue.set_state_on_drop_to = once_state.set_state_on_drop_to_;
      return;
    }
    case COMPLETE: return;
    default:
      TAVO_ASSERT((state & STATE_MASK) == RUNNING,
                  "assertion failed: state_and_queue & STATE_MASK == RUNNING");
      wait(state_and_queue_, state);
      state = state_and_queue_.load(__ATOMIC_ACQUIRE);
    }
  }
}

} // namespace tavo::sync
