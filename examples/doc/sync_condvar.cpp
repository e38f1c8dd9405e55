// One thread waits for a flag that another sets.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  tavo::sync::Mutex<bool> ready(false);
  tavo::sync::Condvar cv;
  auto setter = tavo::thread::spawn([&] {
    *ready.lock().unwrap() = true;
    cv.notify_one();
  });
  // wait_while sleeps for as long as the condition holds, spurious wake-ups included.
  auto guard = cv.wait_while(ready.lock().unwrap(), [](bool& r) { return !r; }).unwrap();
  tavo::println("ready: {}"_f, *guard);
  TAVO_ASSERT(std::move(setter).join().is_ok());

  // A timed wait that nobody notifies runs out.
  auto [g, timeout] =
      cv.wait_timeout(std::move(guard), tavo::time::Duration::from_millis(10)).unwrap();
  tavo::println("timed out: {}"_f, timeout.timed_out());
  return 0;
}
// Output:
// ready: true
// timed out: true
