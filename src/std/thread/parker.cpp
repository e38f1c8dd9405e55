// The parking state machine. Spurious condition-variable wake-ups are absorbed by park (it waits
// again until notified); park_timeout waits once and may therefore return early.
#include "std/thread/parker.hpp"

namespace tavo::inline TAVO_ABI::thread::detail {

std::optional<sync::MutexGuard<Parker::Nothing>> Parker::begin_park(Str what) {
  usize expected = NOTIFIED;
  if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst))
    return std::nullopt;
  Slow& slow = this->slow();
  auto m = slow.lock.lock().unwrap();
  expected = EMPTY;
  if (!state_.compare_exchange_strong(expected, PARKED, std::memory_order_seq_cst)) {
    if (expected == NOTIFIED) {
      // Notified between the first check and the lock: consume it.
      const usize old = state_.exchange(EMPTY, std::memory_order_seq_cst);
      TAVO_ASSERT_EQ(old, NOTIFIED, "{}", Str("park state changed unexpectedly"));
      return std::nullopt;
    }
    TAVO_PANIC("inconsistent {} state", what);
  }
  return m;
}

void Parker::park() {
  auto m = begin_park("park");
  if (!m) return;
  Slow& slow = *slow_;
  for (;;) {
    m = slow.cvar.wait(std::move(*m)).unwrap();
    usize expected = NOTIFIED;
    if (state_.compare_exchange_strong(expected, EMPTY, std::memory_order_seq_cst)) return;
  }
}

void Parker::park_timeout(time::Duration dur) {
  auto m = begin_park("park_timeout");
  if (!m) return;
  auto r = slow_->cvar.wait_timeout(std::move(*m), dur).unwrap();
  // NOTIFIED: woken; PARKED: timed out or woken spuriously. Both end the park.
  const usize found = state_.exchange(EMPTY, std::memory_order_seq_cst);
  if (found != NOTIFIED && found != PARKED)
    TAVO_PANIC("inconsistent park_timeout state: {}", found);
}

void Parker::unpark() {
  switch (state_.exchange(NOTIFIED, std::memory_order_seq_cst)) {
  case EMPTY:
  case NOTIFIED: return;
  case PARKED: break;
  default: TAVO_PANIC("inconsistent state in unpark");
  }
  // The parked thread may be between its state change and its wait; taking the lock waits until
  // it really waits, so the notification cannot be lost.
  Slow& slow = *slow_;
  { auto g = slow.lock.lock().unwrap(); }
  slow.cvar.notify_one();
}

} // namespace tavo::thread::detail
