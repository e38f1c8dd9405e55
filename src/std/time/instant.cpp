// Instant: readings of the monotonic tick counter, turned into Durations through the timebase
// (nanoseconds per tick = numer / denom), which is asked of the system once and cached.
#include <atomic>

#include <tavo/time.hpp>

#include "std/seams.hpp"
#include "sys/macos/mach_time.hpp"

namespace tavo::inline TAVO_ABI::time {

namespace {

// (denom << 32) | numer once known; 0 before. Racing first uses store the same value.
std::atomic<std::uint64_t> INFO_BITS{0};

struct Timebase {
  std::uint32_t numer;
  std::uint32_t denom;
};

Timebase info() noexcept {
  const std::uint64_t bits = INFO_BITS.load(std::memory_order_relaxed);
  if (bits != 0) return {std::uint32_t(bits), std::uint32_t(bits >> 32)};
  sys::macos::mach_timebase_info_data_t t{0, 0};
  (void)sys::macos::mach_timebase_info(&t);
  INFO_BITS.store((std::uint64_t(t.denom) << 32) | t.numer, std::memory_order_relaxed);
  return {t.numer, t.denom};
}

[[noreturn]] TAVO_COLD void fail(Str message) {
  panicking::panic(message, TAVO_HERE());
}

// The ticks in a Duration: nullopt when the nanoseconds or the ticks do not fit 64 bits.
std::optional<std::uint64_t> ticks_of(Duration d) {
  std::uint64_t ns;
  if (__builtin_mul_overflow(d.as_secs(), std::uint64_t(NSEC_PER_SEC), &ns) ||
      __builtin_add_overflow(ns, std::uint64_t(d.subsec_nanos()), &ns))
    return std::nullopt;
  const Timebase tb = info();
  return detail::mul_div_u64(ns, tb.denom, tb.numer);
}

// The exported members below call these, not each other: a call between two exported functions
// of the shared library goes through the PLT (either may be interposed).
Duration duration_of_ticks(std::uint64_t ticks) {
  const Timebase tb = info();
  if (tb.denom == 0) panicking::panic(panic_messages::DIVIDE_BY_ZERO, TAVO_HERE());
  std::uint64_t ns = ticks;
  if (tb.numer != tb.denom) {
    // r * numer < 2^64 since both are below 2^32; only the quotient's product can overflow.
    const std::uint64_t q = ticks / tb.denom, r = ticks % tb.denom;
    std::uint64_t high;
    if (__builtin_mul_overflow(q, std::uint64_t(tb.numer), &high) ||
        __builtin_add_overflow(high, r * tb.numer / tb.denom, &ns)) {
      // Past 64 bits of nanoseconds: exact in 128 bits (ticks * numer < 2^96). The seconds fit
      // unless a tick lasts longer than a second; such a clock saturates.
      const u128 wide = u128(q) * tb.numer + r * tb.numer / tb.denom;
      const u128 secs = wide / NSEC_PER_SEC;
      if (secs > ~std::uint64_t(0)) return Duration::MAX;
      return Duration::make(std::uint64_t(secs), std::uint32_t(wide % NSEC_PER_SEC));
    }
  }
  return Duration::make(ns / NSEC_PER_SEC, std::uint32_t(ns % NSEC_PER_SEC));
}

} // namespace

namespace detail {

void set_timebase(std::uint32_t numer, std::uint32_t denom) noexcept {
  INFO_BITS.store((std::uint64_t(denom) << 32) | numer, std::memory_order_relaxed);
}

std::optional<std::uint64_t> mul_div_u64(std::uint64_t value, std::uint64_t numerator,
                                         std::uint64_t denominator) {
  if (denominator == 0) panicking::panic(panic_messages::DIVIDE_BY_ZERO, TAVO_HERE());
  const std::uint64_t q = value / denominator;
  const std::uint64_t r = value % denominator;
  // r < denominator, so r * numerator is exact in 128 bits; the product of the quotient is the
  // part that can overflow and is checked rather than left to wrap.
  std::uint64_t high;
  if (__builtin_mul_overflow(q, numerator, &high)) return std::nullopt;
  const u128 low = u128(r) * numerator / denominator;
  if (low > ~std::uint64_t(0)) return std::nullopt;
  std::uint64_t sum;
  if (__builtin_add_overflow(high, std::uint64_t(low), &sum)) return std::nullopt;
  return sum;
}

} // namespace detail

Instant Instant::now() noexcept {
  return Instant(sys::macos::mach_absolute_time());
}

Duration Instant::ticks_to_duration(std::uint64_t ticks) {
  return duration_of_ticks(ticks);
}

void Instant::later_fail() {
  fail("supplied instant is later than self");
}

Duration Instant::elapsed() const {
  // now().duration_since(*this), within this library.
  const std::uint64_t now = sys::macos::mach_absolute_time();
  if (t_ > now) [[unlikely]]
    later_fail();
  return duration_of_ticks(now - t_);
}

std::optional<Instant> Instant::checked_add(Duration d) const {
  const std::optional<std::uint64_t> ticks = ticks_of(d);
  std::uint64_t t;
  if (!ticks || __builtin_add_overflow(t_, *ticks, &t)) return std::nullopt;
  return Instant(t);
}

std::optional<Instant> Instant::checked_sub(Duration d) const {
  const std::optional<std::uint64_t> ticks = ticks_of(d);
  std::uint64_t t;
  if (!ticks || __builtin_sub_overflow(t_, *ticks, &t)) return std::nullopt;
  return Instant(t);
}

Instant operator+(Instant a, Duration d) {
  if (auto r = a.checked_add(d)) return *r;
  fail("overflow when adding duration to instant");
}

Instant operator-(Instant a, Duration d) {
  if (auto r = a.checked_sub(d)) return *r;
  fail("overflow when subtracting duration from instant");
}

fmt::Result fmt_debug(const Instant& i, fmt::Formatter& f) {
  return f.debug_struct("Instant").field("t", i.t_).finish();
}

} // namespace tavo::time
