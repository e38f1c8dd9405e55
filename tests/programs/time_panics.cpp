// Panics in the way that argv[1] names, so the test can read the report on standard error.
#include <cstring>

#include "std/seams.hpp"
#include <tavo/time.hpp>

using namespace tavo::time;

// Each mode runs one operation meant to panic; an unknown or missing mode, or an operation that
// returns, falls through to exit status 2.
int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const Instant base = detail::InstantTicks::make(1000);
  const Instant later = detail::InstantTicks::make(2000);
  // 1000 ticks minus 2000 would be a negative span.
  if (std::strcmp(mode, "later") == 0) (void)base.duration_since(later);
  if (std::strcmp(mode, "minus") == 0) (void)(base - later);
  if (std::strcmp(mode, "add") == 0)
    (void)(detail::InstantTicks::make(~0ull) + Duration::from_nanos(1));
  if (std::strcmp(mode, "sub") == 0) (void)(base - Duration::from_secs(1));
  if (std::strcmp(mode, "add_assign") == 0) {
    // ~0ull is the largest 64-bit tick count, which leaves no room for a later instant.
    Instant i = detail::InstantTicks::make(~0ull);
    i += Duration::from_nanos(1);
  }
  if (std::strcmp(mode, "zero_denom") == 0) {
    // Must come before the subtraction, whose 1000-tick difference then meets the zero.
    detail::set_timebase(1, 0);
    (void)later.duration_since(base);
  }
  if (std::strcmp(mode, "zero_numer") == 0) {
    detail::set_timebase(0, 1);
    (void)base.checked_add(Duration::from_secs(1));
  }
  if (std::strcmp(mode, "system_add") == 0) (void)(SystemTime() + Duration::MAX);
  if (std::strcmp(mode, "system_sub") == 0) {
    SystemTime t;
    t -= Duration::MAX;
  }
  return 2;
}
