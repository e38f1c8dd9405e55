// layer: core
/// \file
/// \brief `Duration`: a span of time as whole seconds (unsigned 64-bit) and nanoseconds below one
/// second.
///
/// Every way in normalises the nanoseconds. The checked operations return `std::nullopt` on
/// overflow; the operators panic with fixed messages: "overflow when adding durations",
/// "overflow when subtracting durations", "overflow when multiplying duration by scalar" and
/// "divide by zero error when dividing duration by scalar". These name this header's line, not
/// the caller's (an operator cannot take the caller's location): use the checked forms to
/// report your own. Division is exact: the remainder of the seconds is divided together with
/// the nanoseconds, and the quotient truncated.
///
/// Debug picks the largest unit that fits (s, ms, µs, ns) and honours a precision (rounding
/// half up) and `+`: `1.5s`, `1.000001ms`, `1.5µs`, `7ns`, `0ns`; `{:.2?}` of 1.999 s is
/// `2.00s`.
///
/// Example (examples/doc/time_duration.cpp):
/// \include time_duration.cpp
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::time {

/// Nanoseconds in a second.
inline constexpr std::uint32_t NSEC_PER_SEC = 1'000'000'000;
/// Nanoseconds in a millisecond.
inline constexpr std::uint32_t NSEC_PER_MILLI = 1'000'000;
/// Nanoseconds in a microsecond.
inline constexpr std::uint32_t NSEC_PER_MICRO = 1'000;

namespace detail {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void duration_new_overflow(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void duration_op_fail(int op, const Location& loc);
} // namespace detail

/// A span of time: seconds and nanoseconds (0 to 999,999,999). A trivially copyable value;
/// compares and orders by seconds, then nanoseconds.
class Duration {
 public:
  /// Zero.
  constexpr Duration() noexcept = default;
  /// `secs` seconds plus `nanos` nanoseconds, the whole seconds among the nanoseconds carried over;
  /// panics at the caller's position with "overflow in Duration::new" when the carried seconds do
  /// not fit.
  static constexpr Duration make(std::uint64_t secs, std::uint32_t nanos, TAVO_CALLER_PARAMS) {
    if (nanos < NSEC_PER_SEC) return Duration(secs, nanos);
    std::uint64_t s;
    if (__builtin_add_overflow(secs, std::uint64_t(nanos / NSEC_PER_SEC), &s))
      detail::duration_new_overflow(TAVO_CALLER);
    return Duration(s, nanos % NSEC_PER_SEC);
  }
  /// `secs` seconds.
  static constexpr Duration from_secs(std::uint64_t secs) noexcept { return Duration(secs, 0); }
  /// `ms` milliseconds.
  static constexpr Duration from_millis(std::uint64_t ms) noexcept {
    return Duration(ms / 1000, std::uint32_t(ms % 1000) * NSEC_PER_MILLI);
  }
  /// `us` microseconds.
  static constexpr Duration from_micros(std::uint64_t us) noexcept {
    return Duration(us / 1'000'000, std::uint32_t(us % 1'000'000) * NSEC_PER_MICRO);
  }
  /// `ns` nanoseconds.
  static constexpr Duration from_nanos(std::uint64_t ns) noexcept {
    return Duration(ns / NSEC_PER_SEC, std::uint32_t(ns % NSEC_PER_SEC));
  }

  /// Zero.
  static const Duration ZERO;
  /// The longest span: 2^64 - 1 seconds and 999,999,999 nanoseconds.
  static const Duration MAX;

  /// Whether the span is zero.
  constexpr bool is_zero() const noexcept { return secs_ == 0 && nanos_ == 0; }
  /// The whole seconds.
  constexpr std::uint64_t as_secs() const noexcept { return secs_; }
  /// The part below a second, in whole milliseconds.
  constexpr std::uint32_t subsec_millis() const noexcept { return nanos_ / NSEC_PER_MILLI; }
  /// The part below a second, in whole microseconds.
  constexpr std::uint32_t subsec_micros() const noexcept { return nanos_ / NSEC_PER_MICRO; }
  /// The part below a second, in nanoseconds.
  constexpr std::uint32_t subsec_nanos() const noexcept { return nanos_; }
  /// The whole span in whole milliseconds.
  constexpr u128 as_millis() const noexcept { return u128(secs_) * 1000 + nanos_ / NSEC_PER_MILLI; }
  /// The whole span in whole microseconds.
  constexpr u128 as_micros() const noexcept {
    return u128(secs_) * 1'000'000 + nanos_ / NSEC_PER_MICRO;
  }
  /// The whole span in nanoseconds.
  constexpr u128 as_nanos() const noexcept { return u128(secs_) * NSEC_PER_SEC + nanos_; }
  /// The span in seconds, as a double.
  constexpr double as_secs_f64() const noexcept {
    return double(secs_) + double(nanos_) / double(NSEC_PER_SEC);
  }
  /// The span in seconds, as a float.
  constexpr float as_secs_f32() const noexcept {
    return float(secs_) + float(nanos_) / float(NSEC_PER_SEC);
  }

  // ---- checked arithmetic ------------------------------------------------------------------
  /// The sum; none on overflow.
  constexpr std::optional<Duration> checked_add(Duration rhs) const noexcept {
    std::uint64_t s;
    if (__builtin_add_overflow(secs_, rhs.secs_, &s)) return std::nullopt;
    std::uint32_t n = nanos_ + rhs.nanos_;
    if (n >= NSEC_PER_SEC) {
      n -= NSEC_PER_SEC;
      if (__builtin_add_overflow(s, std::uint64_t(1), &s)) return std::nullopt;
    }
    return Duration(s, n);
  }
  /// The difference; none when `rhs` is longer.
  constexpr std::optional<Duration> checked_sub(Duration rhs) const noexcept {
    if (secs_ < rhs.secs_) return std::nullopt;
    std::uint64_t s = secs_ - rhs.secs_;
    std::uint32_t n;
    if (nanos_ >= rhs.nanos_) {
      n = nanos_ - rhs.nanos_;
    } else {
      if (s == 0) return std::nullopt;
      s -= 1;
      n = nanos_ + NSEC_PER_SEC - rhs.nanos_;
    }
    return Duration(s, n);
  }
  /// The span `rhs` times; none on overflow.
  constexpr std::optional<Duration> checked_mul(std::uint32_t rhs) const noexcept {
    const std::uint64_t total_nanos = std::uint64_t(nanos_) * rhs;
    std::uint64_t s;
    if (__builtin_mul_overflow(secs_, std::uint64_t(rhs), &s)) return std::nullopt;
    if (__builtin_add_overflow(s, total_nanos / NSEC_PER_SEC, &s)) return std::nullopt;
    return Duration(s, std::uint32_t(total_nanos % NSEC_PER_SEC));
  }
  /// The exact quotient, truncated to a nanosecond; none for a zero divisor.
  constexpr std::optional<Duration> checked_div(std::uint32_t rhs) const noexcept {
    if (rhs == 0) return std::nullopt;
    const std::uint64_t s = secs_ / rhs;
    const std::uint64_t carry = secs_ % rhs;
    // The remainder of the seconds and the nanoseconds divided together, so the result is the
    // exact quotient truncated (carry < 2^32, so the sum fits 64 bits; the quotient is below 10^9).
    const std::uint64_t n = (carry * NSEC_PER_SEC + nanos_) / rhs;
    return Duration(s, std::uint32_t(n));
  }
  /// The sum, or `MAX` on overflow.
  constexpr Duration saturating_add(Duration rhs) const noexcept {
    if (auto d = checked_add(rhs)) return *d;
    return Duration(~std::uint64_t(0), NSEC_PER_SEC - 1);
  }
  /// The difference, or zero when `rhs` is longer.
  constexpr Duration saturating_sub(Duration rhs) const noexcept {
    if (auto d = checked_sub(rhs)) return *d;
    return Duration();
  }
  /// The product, or `MAX` on overflow.
  constexpr Duration saturating_mul(std::uint32_t rhs) const noexcept {
    if (auto d = checked_mul(rhs)) return *d;
    return Duration(~std::uint64_t(0), NSEC_PER_SEC - 1);
  }

  // ---- operators: panic where the checked form gives nullopt -------------------------------
  // The panic names this header's line (an operator cannot take the caller's location).
  /// The sum; panics with "overflow when adding durations" (at this header's line).
  friend Duration operator+(Duration a, Duration b) { return unwrap(a.checked_add(b), ADD); }
  /// The difference; panics with "overflow when subtracting durations" when `b` is longer.
  friend Duration operator-(Duration a, Duration b) { return unwrap(a.checked_sub(b), SUB); }
  /// The product; panics with "overflow when multiplying duration by scalar".
  friend Duration operator*(Duration a, std::uint32_t n) { return unwrap(a.checked_mul(n), MUL); }
  /// \copydoc operator*(Duration, std::uint32_t)
  friend Duration operator*(std::uint32_t n, Duration a) { return unwrap(a.checked_mul(n), MUL); }
  /// The exact quotient, truncated; panics with "divide by zero error when dividing duration by
  /// scalar" for a zero `n`.
  friend Duration operator/(Duration a, std::uint32_t n) { return unwrap(a.checked_div(n), DIV); }
  /// `*this = *this + b`, with its panic.
  Duration& operator+=(Duration b) { return *this = *this + b; }
  /// `*this = *this - b`, with its panic.
  Duration& operator-=(Duration b) { return *this = *this - b; }
  /// `*this = *this * n`, with its panic.
  Duration& operator*=(std::uint32_t n) { return *this = *this * n; }
  /// `*this = *this / n`, with its panic.
  Duration& operator/=(std::uint32_t n) { return *this = *this / n; }

  /// Equal spans.
  friend constexpr bool operator==(Duration, Duration) noexcept = default;
  /// Shorter spans first.
  friend constexpr std::strong_ordering operator<=>(Duration, Duration) noexcept = default;

  /// `1.5s`, `1.000001ms`, `1.5µs`, `7ns`, `0ns`; `{:.2?}` rounds to two places (half up), `{:+?}`
  /// adds a "+".
  friend TAVO_API fmt::Result fmt_debug(const Duration& d, fmt::Formatter& f);

 private:
  enum Op { ADD, SUB, MUL, DIV };
  constexpr Duration(std::uint64_t s, std::uint32_t n) noexcept : secs_(s), nanos_(n) {}
  static Duration unwrap(std::optional<Duration> d, Op op) {
    if (!d) [[unlikely]]
      detail::duration_op_fail(op, TAVO_HERE());
    return *d;
  }

  // Declared in this order, the defaulted comparison orders by seconds, then nanoseconds.
  std::uint64_t secs_ = 0;
  std::uint32_t nanos_ = 0;
};

inline constexpr Duration Duration::ZERO{};
inline constexpr Duration Duration::MAX{~std::uint64_t(0), NSEC_PER_SEC - 1};

} // namespace tavo::time
