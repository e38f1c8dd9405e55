// The exit queue and its drain. QUEUE is null (nothing registered yet), an owned list, or DONE,
// the address 1, which no allocation can have: registration is closed.
#include <atomic>

#include <tavo/panic.hpp>
#include <tavo/sync/mutex.hpp>
#include <tavo/vec.hpp>

#include "std/rt/at_exit.hpp"

namespace tavo::inline TAVO_ABI::rt {

namespace {

using Queue = Vec<Box<ExitCallback>>;

constexpr int ITERS = 10;
Queue* const DONE = reinterpret_cast<Queue*>(usize(1));

constinit sync::StaticMutex LOCK;
Queue* QUEUE = nullptr;
// Read without the lock by exit_queue_closed.
std::atomic<bool> CLOSED{false};

} // namespace

bool detail::push_exit_callback(Box<ExitCallback> f) {
  {
    auto g = LOCK.lock();
    if (QUEUE != DONE) {
      if (QUEUE == nullptr) QUEUE = std::move(Box<Queue>::make()).into_raw();
      QUEUE->push(std::move(f));
      return true;
    }
  }
  // Destroyed outside the lock: its destructor may register again, which must fail, not
  // deadlock.
  f = Box<ExitCallback>();
  return false;
}

void run_exit_queue() {
  for (int i = 1; i <= ITERS; ++i) {
    Queue* queue;
    {
      auto g = LOCK.lock();
      queue = QUEUE;
      QUEUE = i == ITERS ? DONE : nullptr;
      if (i == ITERS) CLOSED.store(true, std::memory_order_release);
    }
    TAVO_ASSERT(queue != DONE);
    if (queue != nullptr) {
      Box<Queue> list = Box<Queue>::from_raw(queue);
      for (Box<ExitCallback>& f : *list) f->run();
    }
  }
}

bool exit_queue_closed() noexcept {
  return CLOSED.load(std::memory_order_acquire);
}

} // namespace tavo::rt
