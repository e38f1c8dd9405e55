// Durations: building, arithmetic (checked and panicking) and the Debug form.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
using tavo::time::Duration;

int main() {
  const Duration d = Duration::make(1, 500'000'000);
  tavo::println("{:?} {:?} {:?} {:.2?}"_f, d, Duration::from_micros(1500), Duration::from_nanos(7),
                Duration::from_millis(1234));
  tavo::println("{} ms, {:?} / 3 = {:?}"_f, d.as_millis(), d, d / 3);
  // The checked forms give nullopt where the operators panic.
  tavo::println("{:?} {:?}"_f, Duration::ZERO.checked_sub(d), Duration::MAX.checked_add(d));
  tavo::println("{:?}"_f, Duration::ZERO.saturating_sub(d));
  return 0;
}
// Output:
// 1.5s 1.5ms 7ns 1.23s
// 1500 ms, 1.5s / 3 = 500ms
// None None
// 0ns
