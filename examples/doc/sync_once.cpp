// One-time initialisation shared by several threads.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

namespace {
tavo::sync::Once INIT;
int CONFIG = 0;
} // namespace

int main() {
  tavo::thread::scope([](tavo::thread::Scope& s) {
    for (int i = 0; i < 3; ++i) (void)s.spawn([] { INIT.call_once([] { CONFIG += 42; }); });
  });
  tavo::println("config: {}, completed: {}"_f, CONFIG, INIT.is_completed());

  // A routine that panics poisons its Once; call_once_force may still run one.
  tavo::sync::Once flaky;
  (void)tavo::panic::catch_unwind([&] { flaky.call_once([] { TAVO_PANIC("not now"); }); });
  flaky.call_once_force([](const tavo::sync::OnceState& st) {
    tavo::println("an earlier attempt failed: {}"_f, st.poisoned());
  });
  tavo::println("completed: {}"_f, flaky.is_completed());
  return 0;
}
// The panic report goes to standard error.
// Output:
// config: 42, completed: true
// an earlier attempt failed: true
// completed: true
