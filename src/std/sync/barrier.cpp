// The barrier: a counter and a generation number under one mutex. A waiter leaves when the
// generation moves on, so a wake-up that belongs to the next group cannot release it early.
#include <tavo/sync/barrier.hpp>

namespace tavo::inline TAVO_ABI::sync {

BarrierWaitResult Barrier::wait() {
  auto lock = lock_.lock().unwrap();
  const usize local_gen = lock->generation_id;
  lock->count += 1;
  if (lock->count < num_threads_) {
    while (local_gen == lock->generation_id && lock->count < num_threads_)
      lock = cvar_.wait(std::move(lock)).unwrap();
    return BarrierWaitResult(false);
  }
  lock->count = 0;
  lock->generation_id += 1;
  cvar_.notify_all();
  return BarrierWaitResult(true);
}

} // namespace tavo::sync
