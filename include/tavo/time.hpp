// layer: std
/// \file
/// \brief Time: `Duration` (a span), `Instant` (a point on the monotonic clock) and `SystemTime`
/// (a point on the wall clock, comparable with `UNIX_EPOCH`).
///
/// `Instant` holds a raw reading of the monotonic tick counter; `Instant::now()` is that one
/// reading, and ticks become nanoseconds only when a difference is taken (the timebase is asked
/// once per process). Instants only order and subtract within one process.
///
/// Panics: `Instant::duration_since` and `operator-` with "supplied instant is later than
/// self"; `Instant`/`SystemTime` `+` and `-` a `Duration` with "overflow when adding duration to
/// instant" / "overflow when subtracting duration from instant"; the checked forms give
/// `std::nullopt` instead. `SystemTime::duration_since` reports a later argument as a
/// `SystemTimeError` value. These panics name the library's own location (src/std/time/...),
/// not the caller's: an operator cannot take the caller's location. Use the checked forms to
/// report your own.
///
/// Example (examples/doc/time_instant.cpp):
/// \include time_instant.cpp
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include <tavo/error.hpp>
#include <tavo/result.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::time {

class Instant;

namespace detail {
struct InstantTicks;
} // namespace detail

/// A point on the monotonic clock, which never goes back; a trivially copyable value. Meaningful
/// only within the process that read it.
class Instant {
 public:
  /// The monotonic tick counter, read once.
  TAVO_API static Instant now() noexcept;

  /// `*this - earlier`; panics with "supplied instant is later than self" when `earlier` is later.
  Duration duration_since(Instant earlier) const {
    if (earlier.t_ > t_) [[unlikely]]
      later_fail();
    return ticks_to_duration(t_ - earlier.t_);
  }
  /// `*this - earlier`, or none when `earlier` is later.
  std::optional<Duration> checked_duration_since(Instant earlier) const {
    if (earlier.t_ > t_) return std::nullopt;
    return ticks_to_duration(t_ - earlier.t_);
  }
  /// `*this - earlier`, or zero when `earlier` is later.
  Duration saturating_duration_since(Instant earlier) const {
    if (earlier.t_ > t_) return Duration();
    return ticks_to_duration(t_ - earlier.t_);
  }
  /// The time since this instant: `now().duration_since(*this)`.
  TAVO_API Duration elapsed() const;

  /// The instant `d` later, or none when the tick counter cannot hold it.
  TAVO_API std::optional<Instant> checked_add(Duration d) const;
  /// The instant `d` earlier, or none when the tick counter cannot hold it.
  TAVO_API std::optional<Instant> checked_sub(Duration d) const;

  /// `a.duration_since(b)`, with its panic.
  friend Duration operator-(Instant a, Instant b) { return a.duration_since(b); }
  /// `a.checked_add(d)`; panics with "overflow when adding duration to instant" where that is none.
  TAVO_API friend Instant operator+(Instant a, Duration d);
  /// `a.checked_sub(d)`; panics with "overflow when subtracting duration from instant" where that
  /// is none.
  TAVO_API friend Instant operator-(Instant a, Duration d);
  /// `*this = *this + d`, with its panic.
  Instant& operator+=(Duration d) { return *this = *this + d; }
  /// `*this = *this - d`, with its panic.
  Instant& operator-=(Duration d) { return *this = *this - d; }

  /// The same reading.
  friend constexpr bool operator==(Instant, Instant) noexcept = default;
  /// Earlier instants first.
  friend constexpr std::strong_ordering operator<=>(Instant, Instant) noexcept = default;

  /// `Instant { t: 123456789 }`, the raw tick count.
  TAVO_API friend fmt::Result fmt_debug(const Instant& i, fmt::Formatter& f);

 private:
  friend struct detail::InstantTicks;
  explicit constexpr Instant(std::uint64_t t) noexcept : t_(t) {}
  // Ticks through the timebase; a zero denominator panics with "attempt to divide by zero".
  TAVO_API static Duration ticks_to_duration(std::uint64_t ticks);
  [[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY static void later_fail();
  std::uint64_t t_;
};

namespace detail {
struct InstantTicks {
  static constexpr Instant make(std::uint64_t t) noexcept { return Instant(t); }
  static constexpr std::uint64_t get(Instant i) noexcept { return i.t_; }
};
// value * numerator / denominator as value / d * n + value % d * n / d; nullopt when the result
// does not fit 64 bits. A zero denominator panics with "attempt to divide by zero".
TAVO_API std::optional<std::uint64_t> mul_div_u64(std::uint64_t value, std::uint64_t numerator,
                                                  std::uint64_t denominator);
} // namespace detail

/// Seconds and nanoseconds (0 to 999,999,999) since 1970-01-01 00:00:00 UTC.
struct Timespec {
  /// Whole seconds (negative before the epoch).
  std::int64_t tv_sec = 0;
  /// Nanoseconds past them.
  std::int64_t tv_nsec = 0;
  /// The same time.
  friend constexpr bool operator==(const Timespec&, const Timespec&) noexcept = default;
  /// Earlier times first.
  friend constexpr std::strong_ordering operator<=>(const Timespec&,
                                                    const Timespec&) noexcept = default;
};

/// How much later the second time was than the first: the error of `SystemTime::duration_since`.
class TAVO_API SystemTimeError final : public error::Error {
 public:
  /// The error for a difference of `d`.
  explicit SystemTimeError(Duration d) noexcept : d_(d) {}
  /// How much later the argument was.
  Duration duration() const noexcept { return d_; }
  /// "second time provided was later than self".
  fmt::Result fmt_display(fmt::Formatter& f) const override;
  /// `SystemTimeError(1.5s)`.
  fmt::Result fmt_debug(fmt::Formatter& f) const override;
  /// "other time was not earlier than self".
  Str description() const override;

 private:
  Duration d_;
};

/// A point on the wall clock: seconds and nanoseconds since the epoch, as the system's clock says
/// (which may jump). A trivially copyable value.
class SystemTime {
 public:
  /// The epoch, `UNIX_EPOCH`.
  constexpr SystemTime() noexcept = default;
  /// The wall clock now (`gettimeofday`; microsecond resolution). A failing clock panics with
  /// "called `Result::unwrap()` on an `Err` value" and the `io::Error`.
  TAVO_API static SystemTime now();
  /// From any C timeval-like record (`tv_sec`, `tv_usec`).
  template <class TV>
  requires requires(const TV& t) { t.tv_sec, t.tv_usec; }
  static constexpr SystemTime from_timeval(const TV& tv) noexcept {
    return SystemTime(Timespec{std::int64_t(tv.tv_sec), std::int64_t(tv.tv_usec) * 1000});
  }
  /// From any C timespec-like record (`tv_sec`, `tv_nsec`).
  template <class TS>
  requires requires(const TS& t) { t.tv_sec, t.tv_nsec; }
  static constexpr SystemTime from_timespec(const TS& ts) noexcept {
    return SystemTime(Timespec{std::int64_t(ts.tv_sec), std::int64_t(ts.tv_nsec)});
  }
  /// The seconds and nanoseconds since the epoch.
  constexpr Timespec as_timespec() const noexcept { return t_; }

  /// `*this - earlier`, or the error holding `earlier - *this` when `earlier` is later; exact for
  /// any pair of times.
  TAVO_API tavo::Result<Duration, SystemTimeError> duration_since(SystemTime earlier) const;
  /// The time since this one: `now().duration_since(*this)` (an error when the clock went back).
  tavo::Result<Duration, SystemTimeError> elapsed() const { return now().duration_since(*this); }

  /// The time `d` later, or none when the seconds overflow.
  TAVO_API std::optional<SystemTime> checked_add(Duration d) const noexcept;
  /// The time `d` earlier, or none when the seconds overflow.
  TAVO_API std::optional<SystemTime> checked_sub(Duration d) const noexcept;
  /// `a.checked_add(d)`; panics with "overflow when adding duration to instant" where that is none.
  TAVO_API friend SystemTime operator+(SystemTime a, Duration d);
  /// `a.checked_sub(d)`; panics with "overflow when subtracting duration from instant" where that
  /// is none.
  TAVO_API friend SystemTime operator-(SystemTime a, Duration d);
  /// `*this = *this + d`, with its panic.
  SystemTime& operator+=(Duration d) { return *this = *this + d; }
  /// `*this = *this - d`, with its panic.
  SystemTime& operator-=(Duration d) { return *this = *this - d; }

  /// The same time.
  friend constexpr bool operator==(const SystemTime&, const SystemTime&) noexcept = default;
  /// Earlier times first.
  friend constexpr std::strong_ordering operator<=>(const SystemTime&,
                                                    const SystemTime&) noexcept = default;

  /// `SystemTime { tv_sec: 1, tv_nsec: 100 }`.
  TAVO_API friend fmt::Result fmt_debug(const SystemTime& t, fmt::Formatter& f);

 private:
  explicit constexpr SystemTime(Timespec t) noexcept : t_(t) {}
  Timespec t_;
};

/// 1970-01-01 00:00:00 UTC.
inline constexpr SystemTime UNIX_EPOCH{};

namespace detail {
// a - b as Ok(a - b) when a >= b, else Err(b - a); exact for any pair of valid times.
TAVO_API tavo::Result<Duration, Duration> sub_timespec(Timespec a, Timespec b);
} // namespace detail

} // namespace tavo::time
