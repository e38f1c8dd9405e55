// The POSIX condition variable behind Condvar, and its timed wait. The wait is given a
// wall-clock deadline (the system call's clock), but whether it timed out is decided by the
// monotonic clock, so a wall clock that jumps cannot make a wait report the wrong outcome.
#include <limits>

#include <tavo/boxed.hpp>
#include <tavo/sync/condvar.hpp>
#include <tavo/time.hpp>

#include "sys/unix/locks.hpp"

namespace tavo::inline TAVO_ABI::sync::detail {

namespace {

struct RawCond {
  alignas(sys::unix::COND_ALIGN) unsigned char bytes[sys::unix::COND_BYTES];
};

// A thousand years: longer timeouts are waits of this length.
constexpr std::uint64_t MAX_WAIT_SECS = 1000ull * 365 * 86400;
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();

} // namespace

void* condvar_new() {
  auto b = Box<RawCond>::make();
  (void)sys::unix::cond_init(b->bytes);
  return std::move(b).into_raw();
}
void condvar_delete(void* c) {
  auto* raw = static_cast<RawCond*>(c);
  (void)sys::unix::cond_destroy(raw->bytes);
  (void)Box<RawCond>::from_raw(raw);
}
void condvar_notify_one(void* c) {
  (void)sys::unix::cond_signal(static_cast<RawCond*>(c)->bytes);
}
void condvar_notify_all(void* c) {
  (void)sys::unix::cond_broadcast(static_cast<RawCond*>(c)->bytes);
}
void condvar_wait(void* c, void* m) {
  (void)sys::unix::cond_wait(static_cast<RawCond*>(c)->bytes, m);
}

bool condvar_wait_timeout(void* c, void* m, time::Duration dur) {
  if (dur.as_secs() > MAX_WAIT_SECS) dur = time::Duration::from_secs(MAX_WAIT_SECS);
  const time::Instant start = time::Instant::now();
  std::int64_t wall_sec;
  long wall_usec;
  sys::unix::wall_clock(&wall_sec, &wall_usec);
  std::uint64_t nsec = std::uint64_t(dur.subsec_nanos()) + std::uint64_t(wall_usec) * 1000;
  const std::int64_t carry = std::int64_t(nsec / 1000000000);
  nsec %= 1000000000;
  const std::int64_t secs =
      dur.as_secs() > std::uint64_t(I64_MAX) ? I64_MAX : std::int64_t(dur.as_secs());
  std::int64_t deadline_sec;
  long deadline_nsec = long(nsec);
  if (__builtin_add_overflow(wall_sec, carry, &deadline_sec) ||
      __builtin_add_overflow(deadline_sec, secs, &deadline_sec)) {
    deadline_sec = I64_MAX;
    deadline_nsec = 999999999;
  }
  // The result is not examined: the clock decides.
  (void)sys::unix::cond_timedwait(static_cast<RawCond*>(c)->bytes, m, deadline_sec, deadline_nsec);
  return time::Instant::now().saturating_duration_since(start) < dur;
}

void two_mutexes() {
  panicking::panic("attempted to use a condition variable with two mutexes", TAVO_HERE());
}

std::uint64_t monotonic_nanos() {
  static const time::Instant base = time::Instant::now();
  return std::uint64_t(time::Instant::now().saturating_duration_since(base).as_nanos());
}

} // namespace tavo::sync::detail
