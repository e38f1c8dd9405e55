// A thread that parks until another one unparks it.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  tavo::sync::Mutex<bool> done(false);
  auto sleeper = tavo::thread::spawn([&] {
    // park may return spuriously: check the condition it waits for.
    while (!*done.lock().unwrap()) tavo::thread::park();
    return tavo::thread::current().id();
  });
  *done.lock().unwrap() = true;
  sleeper.thread().unpark();
  const tavo::thread::ThreadId id = sleeper.thread().id();
  TAVO_ASSERT(std::move(sleeper).join().unwrap() == id);
  tavo::println("woken, and its id differs from ours: {}"_f, id != tavo::thread::current().id());

  // A token given before the park makes it return at once.
  tavo::thread::current().unpark();
  tavo::thread::park();
  tavo::println("park returned"_f);
  return 0;
}
// Output:
// woken, and its id differs from ours: true
// park returned
