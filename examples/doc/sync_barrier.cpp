// Three threads meet at a barrier; exactly one of them is the leader.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  tavo::sync::Barrier barrier(3);
  tavo::sync::Mutex<int> leaders(0);
  tavo::thread::scope([&](tavo::thread::Scope& s) {
    for (int i = 0; i < 3; ++i)
      (void)s.spawn([&] {
        if (barrier.wait().is_leader()) *leaders.lock().unwrap() += 1;
      });
  });
  tavo::println("leaders: {}"_f, *leaders.lock().unwrap());
  return 0;
}
// Output:
// leaders: 1
