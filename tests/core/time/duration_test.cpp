// Duration: construction, arithmetic checked against exact 128-bit nanosecond totals, the
// operators' panics, and the Debug form with units, precision and rounding.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tavo/time/duration.hpp>

#include "core/support.hpp"

namespace tavo::time {
namespace {

using namespace tavo::literals;
using test::expect_panic;
using test::render;

constexpr std::uint64_t U64_MAX = ~std::uint64_t(0);
// Widened to 128 bits so that products of seconds and nanoseconds are computed without wrapping.
constexpr u128 NS = NSEC_PER_SEC;
// The largest total of nanoseconds a Duration can hold.
constexpr u128 MAX_TOTAL = u128(U64_MAX) * NS + (NS - 1);

// Turns an exact total into the expected Duration, or nullopt when no Duration can hold it. The
// range check has to come first, because the cast to 64 bits would silently drop the high part of
// a larger quotient. The remainder is below one second, so make has nothing to carry.
std::optional<Duration> from_total(u128 total) {
  if (total > MAX_TOTAL) return std::nullopt;
  return Duration::make(std::uint64_t(total / NS), std::uint32_t(total % NS));
}

TEST(Duration, MakeNormalises) {
  // 1,500,000,000 ns is one whole second and 500,000,000 ns, so the second is carried and the
  // result has 2 seconds.
  const Duration d = Duration::make(1, 1'500'000'000);
  EXPECT_EQ(d.as_secs(), 2u);
  EXPECT_EQ(d.subsec_nanos(), 500'000'000u);
  // The four seconds carried from the nanoseconds land exactly on the largest seconds value, the
  // last case before overflow. One more second would panic, as the next call shows.
  EXPECT_EQ(Duration::make(U64_MAX - 4, 4'000'000'000u), Duration::make(U64_MAX, 0));
  auto p = expect_panic([] { (void)Duration::make(U64_MAX, 1'000'000'000); });
  EXPECT_EQ(p.message, "overflow in Duration::new");
  // The location is the caller's.
  EXPECT_NE(p.file.find("duration_test.cpp"), std::string::npos);
}

TEST(Duration, UnitConstructorsAndAccessors) {
  // Each row gives the seconds and nanoseconds expected by hand: 1,234 ms is 1 s and 234,000,000
  // ns. The rows built from U64_MAX check that the conversion to nanoseconds does not overflow on
  // large inputs.
  const struct {
    Duration d;
    std::uint64_t secs;
    std::uint32_t nanos;
  } cases[] = {
      {Duration::from_secs(7), 7, 0},
      {Duration::from_millis(1'234), 1, 234'000'000},
      {Duration::from_micros(2'000'001), 2, 1'000},
      {Duration::from_nanos(U64_MAX), U64_MAX / 1'000'000'000, U64_MAX % 1'000'000'000},
      {Duration::from_millis(U64_MAX), U64_MAX / 1'000, (U64_MAX % 1'000) * 1'000'000},
      {Duration::MAX, U64_MAX, 999'999'999},
      {Duration::ZERO, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.d.as_secs(), c.secs);
    EXPECT_EQ(c.d.subsec_nanos(), c.nanos);
    // The accessors are all checked against this one exact total; the coarser units truncate it.
    const u128 total = u128(c.secs) * NS + c.nanos;
    EXPECT_TRUE(c.d.as_nanos() == total);
    EXPECT_TRUE(c.d.as_micros() == total / 1000);
    EXPECT_TRUE(c.d.as_millis() == total / 1'000'000);
    // The subsec accessors express the whole fraction in their unit, not just the digits below the
    // next larger one: 234,000,000 ns is 234,000 us and also 234 ms.
    EXPECT_EQ(c.d.subsec_micros(), c.nanos / 1000);
    EXPECT_EQ(c.d.subsec_millis(), c.nanos / 1'000'000);
    EXPECT_EQ(c.d.is_zero(), total == 0);
  }
  // 2.5 and 0.25 are exact in binary, so the expected values carry no rounding of their own.
  EXPECT_DOUBLE_EQ(Duration::make(2, 500'000'000).as_secs_f64(), 2.5);
  EXPECT_FLOAT_EQ(Duration::make(0, 250'000'000).as_secs_f32(), 0.25f);
}

// Edge values and random ones, every pair through add, sub, mul, div against exact totals.
TEST(Duration, ArithmeticAgainstExactTotals) {
  std::vector<Duration> values = {Duration::ZERO,
                                  Duration::MAX,
                                  Duration::make(0, 1),
                                  Duration::make(1, 0),
                                  Duration::make(1, 1),
                                  Duration::make(0, 999'999'999),
                                  Duration::make(U64_MAX, 0),
                                  Duration::make(U64_MAX - 1, 999'999'999),
                                  Duration::make(U64_MAX / 2, 500'000'000),
                                  Duration::make(1ull << 32, 7)};
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(20261221);
  for (int i = 0; i < 40; ++i) {
    // Shifting by 0 to 63 bits spreads the values over all magnitudes. Unshifted 64-bit numbers
    // would nearly all be huge, and small durations would hardly be tried.
    const std::uint64_t s = rng() >> (rng() % 64);
    values.push_back(Duration::make(s, std::uint32_t(rng() % NSEC_PER_SEC)));
  }
  const std::uint32_t scalars[] = {0, 1, 2, 3, 7, 1000, 999'999'999, 0xFFFFFFFFu};
  for (Duration a : values) {
    const u128 ta = a.as_nanos();
    for (Duration b : values) {
      const u128 tb = b.as_nanos();
      // Each total is below 2^94, since the seconds are below 2^64 and a second is less than 2^30
      // ns. The sum therefore cannot wrap in 128 bits, and from_total decides whether it fits.
      EXPECT_EQ(a.checked_add(b), from_total(ta + tb));
      // The totals are unsigned, so a difference below zero would wrap to a huge number; the
      // comparison comes first to avoid that.
      EXPECT_EQ(a.checked_sub(b), ta >= tb ? from_total(ta - tb) : std::nullopt);
      EXPECT_EQ(a < b, ta < tb);
      EXPECT_EQ(a == b, ta == tb);
    }
    for (std::uint32_t n : scalars) {
      // ta * n can pass 2^128 only for huge values; compare through division first.
      const bool fits = n == 0 || ta <= MAX_TOTAL / n;
      // A scalar of 0 counts as fitting and gives the zero Duration; testing it first also keeps
      // the limit above from being divided by zero.
      EXPECT_EQ(a.checked_mul(n), fits ? from_total(ta * n) : std::nullopt);
      // Division truncates the exact total.
      EXPECT_EQ(a.checked_div(n), n == 0 ? std::nullopt : from_total(ta / n));
    }
  }
}

TEST(Duration, OperatorsPanicWithTheirMessages) {
  // Lambdas without captures convert to plain function pointers, which lets one table hold every
  // operation. The compound operators must report the same messages as the binary ones.
  const struct {
    void (*op)();
    const char* message;
  } cases[] = {
      {[] { (void)(Duration::MAX + Duration::make(0, 1)); }, "overflow when adding durations"},
      {[] { (void)(Duration::make(1, 0) - Duration::make(1, 1)); },
       "overflow when subtracting durations"},
      {[] { (void)(Duration::MAX * 2u); }, "overflow when multiplying duration by scalar"},
      {[] { (void)(2u * Duration::MAX); }, "overflow when multiplying duration by scalar"},
      {[] { (void)(Duration::from_secs(1) / 0u); },
       "divide by zero error when dividing duration by scalar"},
      {[] {
         Duration d = Duration::MAX;
         d += Duration::from_secs(1);
       },
       "overflow when adding durations"},
      {[] {
         Duration d = Duration::ZERO;
         d -= Duration::make(0, 1);
       },
       "overflow when subtracting durations"},
      {[] {
         Duration d = Duration::MAX;
         d *= 3u;
       },
       "overflow when multiplying duration by scalar"},
      {[] {
         Duration d = Duration::MAX;
         d /= 0u;
       },
       "divide by zero error when dividing duration by scalar"},
  };
  // If an operation fails to panic, expect_panic records a failure and returns an empty record, so
  // the message comparison fails as well.
  for (const auto& c : cases) EXPECT_EQ(expect_panic(c.op).message, c.message);

  // The nanoseconds need a borrow: one of the two seconds becomes 1,000,000,000 ns before 1 is
  // taken away.
  EXPECT_EQ(Duration::make(2, 0) - Duration::make(1, 1), Duration::make(0, 999'999'999));
  EXPECT_EQ(Duration::from_secs(1) / 3u, Duration::make(0, 333'333'333));
  // The remainder of the seconds and the nanoseconds are divided together: truncating them
  // apart would give 666,666,666.
  EXPECT_EQ(Duration::make(2, 2) / 3u, Duration::make(0, 666'666'667));
  // The nanoseconds add up to exactly one second, the smallest sum that must carry; left alone it
  // would be an invalid fraction.
  EXPECT_EQ(Duration::make(1, 600'000'000) + Duration::make(0, 400'000'000),
            Duration::from_secs(2));
  EXPECT_EQ(3u * Duration::make(0, 400'000'000), Duration::make(1, 200'000'000));
  // The saturating forms stop at MAX or ZERO in cases where the operators panic.
  EXPECT_EQ(Duration::MAX.saturating_add(Duration::from_secs(1)), Duration::MAX);
  EXPECT_EQ(Duration::ZERO.saturating_sub(Duration::from_secs(1)), Duration::ZERO);
  EXPECT_EQ(Duration::MAX.saturating_mul(2), Duration::MAX);
}

// The unit is the largest one whose whole part is not zero, with nanoseconds as the last resort,
// so zero prints as "0ns". Without a precision, trailing zeros of the fraction are dropped:
// 1,000,001 ns prints as "1.000001ms".
TEST(Duration, DebugForms) {
  // A precision fixes the number of digits, padding with zeros or rounding. Halves round up: 1,250
  // ns to one digit is 1.3, where rounding to even would give 1.2. The unit is chosen before
  // rounding and then kept, so 999,995,000 ns to two digits is "1000.00ms" and not "1.00s".
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {render("{:?}"_f, Duration::make(1, 500'000'000)), "1.5s"},
      {render("{:?}"_f, Duration::from_secs(1)), "1s"},
      {render("{:?}"_f, Duration::from_nanos(1'000'001)), "1.000001ms"},
      {render("{:?}"_f, Duration::from_nanos(1'500)), "1.5\u00b5s"},
      {render("{:?}"_f, Duration::from_nanos(7)), "7ns"},
      {render("{:?}"_f, Duration::ZERO), "0ns"},
      {render("{:?}"_f, Duration::make(0, 999'999'999)), "999.999999ms"},
      {render("{:?}"_f, Duration::make(12, 340)), "12.00000034s"},
      {render("{:.2?}"_f, Duration::make(1, 999'000'000)), "2.00s"},
      {render("{:.0?}"_f, Duration::make(1, 500'000'000)), "2s"},
      {render("{:.0?}"_f, Duration::make(1, 499'999'999)), "1s"},
      {render("{:.3?}"_f, Duration::from_secs(1)), "1.000s"},
      {render("{:.12?}"_f, Duration::make(1, 500'000'000)), "1.500000000000s"},
      {render("{:+?}"_f, Duration::from_secs(1)), "+1s"},
      {render("{:+.1?}"_f, Duration::from_nanos(1'250)), "+1.3\u00b5s"},
      {render("{:.1?}"_f, Duration::from_nanos(1'240)), "1.2\u00b5s"},
      {render("{:.2?}"_f, Duration::from_nanos(9'995'000)), "10.00ms"},
      {render("{:.2?}"_f, Duration::from_nanos(999'995'000)), "1000.00ms"},
      {render("{:.4?}"_f, Duration::from_nanos(7)), "7.0000ns"},
      {render("{:.1?}"_f, Duration::make(0, 1'050)), "1.1\u00b5s"},
      // The carry out of the fraction reaches 2^64 seconds.
      {render("{:.0?}"_f, Duration::make(U64_MAX, 999'999'999)), "18446744073709551616s"},
      {render("{:.3?}"_f, Duration::MAX), "18446744073709551616.000s"},
      {render("{:?}"_f, Duration::MAX), "18446744073709551615.999999999s"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

} // namespace
} // namespace tavo::time
