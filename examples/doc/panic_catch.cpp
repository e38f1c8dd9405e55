// Catching a panic, looking at its payload, and a hook that replaces the report.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

namespace {
struct Noisy {
  // A destructor that runs during an unwind can tell.
  ~Noisy() noexcept(false) { tavo::println("unwinding: {}"_f, tavo::thread::panicking()); }
};
} // namespace

int main() {
  // The hook runs first, on the panicking thread; this one prints the location's line only.
  tavo::panic::set_hook([](const tavo::PanicInfo& info) {
    tavo::println("hook: panic at line {}"_f, info.location().line());
  });
  auto r = tavo::panic::catch_unwind([] {
    Noisy n;
    const int limit = 3;
    TAVO_ASSERT(limit > 5, "limit {} is too small", limit);
    return limit;
  });
  tavo::Box<tavo::Any> payload = std::move(r).unwrap_err();
  tavo::println("caught: {}"_f, *tavo::downcast_ref<tavo::String>(*payload));
  tavo::println("still panicking: {}"_f, tavo::thread::panicking());

  // A payload of any type travels through resume_unwind, which runs no hook.
  auto again = tavo::panic::catch_unwind(
      [] { tavo::panic::resume_unwind(tavo::make_payload(std::int32_t(7))); });
  tavo::println("payload: {}"_f, *tavo::downcast_ref<std::int32_t>(*std::move(again).unwrap_err()));

  (void)tavo::panic::take_hook(); // the default report again from here on
  return 0;
}
// Output:
// hook: panic at line 21
// unwinding: true
// caught: limit 3 is too small
// still panicking: false
// payload: 7
