// A counter shared by four threads behind a Mutex, and what a panic while it is held leaves.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  tavo::sync::Mutex<int> counter(0);
  tavo::thread::scope([&](tavo::thread::Scope& s) {
    for (int i = 0; i < 4; ++i)
      (void)s.spawn([&] {
        for (int n = 0; n < 1000; ++n) *counter.lock().unwrap() += 1;
      });
  });
  tavo::println("count: {}"_f, *counter.lock().unwrap());

  // A thread that panics while it holds the lock poisons it; the data stays reachable.
  auto r = tavo::panic::catch_unwind([&] {
    auto guard = counter.lock().unwrap();
    *guard = -1;
    TAVO_PANIC("giving up");
  });
  TAVO_ASSERT(r.is_err());
  tavo::println("poisoned: {}"_f, counter.is_poisoned());
  auto locked = counter.lock();
  TAVO_ASSERT(locked.is_err());
  tavo::println("value inside the poison error: {}"_f, *std::move(locked).error().into_inner());
  return 0;
}
// The panic report goes to standard error.
// Output:
// count: 4000
// poisoned: true
// value inside the poison error: -1
