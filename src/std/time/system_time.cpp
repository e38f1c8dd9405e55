// SystemTime: the wall clock as a Timespec, with arithmetic that reports overflow rather than
// wrapping, and differences that are exact across the whole signed range.
#include <cerrno>

#include <tavo/io/error.hpp>
#include <tavo/time.hpp>

#include "sys/unix/time.hpp"

namespace tavo::inline TAVO_ABI::time {

namespace {

constexpr std::int64_t NSEC = NSEC_PER_SEC;

[[noreturn]] TAVO_COLD void fail(Str message) {
  panicking::panic(message, TAVO_HERE());
}

} // namespace

namespace detail {

// Ok holds a - b when a >= b, otherwise Err holds b - a; the arm carries the sign because a
// Duration has none. For a = 1 s and b = 3 s the result is Err(2 s).
tavo::Result<Duration, Duration> sub_timespec(Timespec a, Timespec b) {
  if (a < b) {
    // With the larger value now first, the inner call takes the other path and recurses no
    // further.
    tavo::Result<Duration, Duration> r = sub_timespec(b, a);
    if (r.is_ok()) return Err(r.value());
    return r.error();
  }
  // a >= b, so the true difference of the seconds is in [0, 2^64): the unsigned subtraction gives
  // it exactly where the signed one would overflow.
  std::uint64_t secs = std::uint64_t(a.tv_sec) - std::uint64_t(b.tv_sec);
  std::uint32_t nanos;
  if (a.tv_nsec >= b.tv_nsec) {
    nanos = std::uint32_t(a.tv_nsec - b.tv_nsec);
  } else {
    // Borrow one second: 5 s 200 ns minus 3 s 900 ns gives 1 s 999,999,300 ns. Since a >= b with
    // fewer nanoseconds, a has more whole seconds, so secs is at least 1 here.
    secs -= 1;
    nanos = std::uint32_t(a.tv_nsec + NSEC - b.tv_nsec);
  }
  return Duration::make(secs, nanos);
}

} // namespace detail

SystemTime SystemTime::now() {
  std::int64_t sec = 0;
  std::int64_t usec = 0;
  if (sys::unix::gettimeofday(&sec, &usec) != 0) {
    // The error is captured right after the failed call, before other work can change errno;
    // unwrap then panics with it.
    io::Result<void> r = Err(io::Error::last_os_error());
    std::move(r).unwrap();
  }
  // The clock is read in microseconds, so tv_nsec is a multiple of 1000 here.
  return SystemTime(Timespec{sec, usec * 1000});
}

tavo::Result<Duration, SystemTimeError> SystemTime::duration_since(SystemTime earlier) const {
  tavo::Result<Duration, Duration> r = detail::sub_timespec(t_, earlier.t_);
  if (r.is_ok()) return r.value();
  return Err(SystemTimeError(r.error()));
}

std::optional<SystemTime> SystemTime::checked_add(Duration d) const noexcept {
  // A larger count would turn negative in the cast below and move the time the wrong way.
  if (d.as_secs() > std::uint64_t(INT64_MAX)) return std::nullopt;
  std::int64_t secs;
  if (__builtin_add_overflow(t_.tv_sec, std::int64_t(d.as_secs()), &secs)) return std::nullopt;
  std::int64_t nsec = t_.tv_nsec + std::int64_t(d.subsec_nanos());
  // Both parts are below one second, so one carry is enough: 1 s 700,000,000 ns plus 500,000,000
  // ns becomes 2 s 200,000,000 ns. The carry can itself overflow and is checked separately.
  if (nsec >= NSEC) {
    nsec -= NSEC;
    if (__builtin_add_overflow(secs, std::int64_t(1), &secs)) return std::nullopt;
  }
  return SystemTime(Timespec{secs, nsec});
}

std::optional<SystemTime> SystemTime::checked_sub(Duration d) const noexcept {
  if (d.as_secs() > std::uint64_t(INT64_MAX)) return std::nullopt;
  std::int64_t secs;
  if (__builtin_sub_overflow(t_.tv_sec, std::int64_t(d.as_secs()), &secs)) return std::nullopt;
  std::int64_t nsec = t_.tv_nsec - std::int64_t(d.subsec_nanos());
  // The borrow keeps tv_nsec non-negative even before the epoch: 0 s minus 1 ns is stored as -1 s
  // and 999,999,999 ns.
  if (nsec < 0) {
    nsec += NSEC;
    if (__builtin_sub_overflow(secs, std::int64_t(1), &secs)) return std::nullopt;
  }
  return SystemTime(Timespec{secs, nsec});
}

SystemTime operator+(SystemTime a, Duration d) {
  if (auto r = a.checked_add(d)) return *r;
  fail("overflow when adding duration to instant");
}

SystemTime operator-(SystemTime a, Duration d) {
  if (auto r = a.checked_sub(d)) return *r;
  fail("overflow when subtracting duration from instant");
}

fmt::Result fmt_debug(const SystemTime& t, fmt::Formatter& f) {
  return f.debug_struct("SystemTime")
      .field("tv_sec", t.t_.tv_sec)
      .field("tv_nsec", t.t_.tv_nsec)
      .finish();
}

fmt::Result SystemTimeError::fmt_display(fmt::Formatter& f) const {
  return f.write_str("second time provided was later than self");
}

// Shows the distance between the two times, which the display text leaves out.
fmt::Result SystemTimeError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_tuple("SystemTimeError").field(d_).finish();
}

Str SystemTimeError::description() const {
  return "other time was not earlier than self";
}

} // namespace tavo::time
