// Measuring with the monotonic clock, and the wall clock against the epoch.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
using tavo::time::Duration;
using tavo::time::Instant;
using tavo::time::SystemTime;

int main() {
  const Instant start = Instant::now();
  tavo::thread::sleep(Duration::from_millis(5));
  const Duration waited = start.elapsed();
  tavo::println("slept at least 5ms: {}"_f, waited >= Duration::from_millis(5));
  // An earlier instant asked for the time since a later one: nothing, or zero when saturating.
  tavo::println("{:?} {:?}"_f, start.checked_duration_since(Instant::now()),
                start.saturating_duration_since(Instant::now()));

  const SystemTime t = tavo::time::UNIX_EPOCH + Duration::from_secs(86400);
  tavo::println("{:?}"_f, t.duration_since(tavo::time::UNIX_EPOCH));
  tavo::println("{}"_f, tavo::time::UNIX_EPOCH.duration_since(t).unwrap_err());
  return 0;
}
// Output:
// slept at least 5ms: true
// None 0ns
// Ok(86400s)
// second time provided was later than self
