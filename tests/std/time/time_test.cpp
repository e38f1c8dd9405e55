// Instant and SystemTime: tick conversion through an injected timebase against exact 128-bit
// arithmetic, checked arithmetic at the edges, time-spec differences across the whole signed
// range, the Debug and error texts, and the panics (run in a child process).
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

#include <sys/time.h>

#include <tavo/time.hpp>

#include "std/io/io_support.hpp"
#include "std/process_support.hpp"
#include "std/seams.hpp"

namespace tavo::time {
namespace {

using detail::InstantTicks;
using io::test::debug;
using io::test::display;

constexpr std::uint64_t U64_MAX = ~std::uint64_t(0);

// Restores the system's timebase after each test.
class TimeTest : public ::testing::Test {
 protected:
  void TearDown() override { detail::set_timebase(0, 0); }
};

TEST_F(TimeTest, InstantNowAndDebug) {
  const Instant a = Instant::now();
  const Instant b = Instant::now();
  // Two readings in a row may fall on the same tick, so equality has to be accepted here.
  EXPECT_LE(a, b);
  EXPECT_EQ(b.checked_duration_since(a), b - a);
  EXPECT_EQ(debug(InstantTicks::make(123456789)), "Instant { t: 123456789 }");
  // elapsed() reads the clock after b did.
  EXPECT_GE(a.elapsed(), b - a);
}

// Nanoseconds = floor(ticks * numer / denom), done exactly in 128 bits here.
TEST_F(TimeTest, TicksToDurationThroughTheTimebase) {
  // The pairs cover a tick longer than a nanosecond (125/3: 2 ticks are floor(250/3) = 83 ns), an
  // equal one, and a shorter one (3/125: 1 tick is 0 ns). With 1'000'000'007/13 the top tick
  // counts give about 1.4e18 seconds, which fit 64 bits although their nanoseconds do not.
  const struct {
    std::uint32_t numer, denom;
  } bases[] = {{125, 3}, {1, 1}, {3, 125}, {1'000'000'007, 13}};
  // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (const auto& tb : bases) {
    detail::set_timebase(tb.numer, tb.denom);
    std::vector<std::uint64_t> ticks = {0, 1, 2, 3, 124, 125, U64_MAX, U64_MAX - 1, 1ull << 63};
    // Unshifted 64-bit draws would nearly all be huge; the random shift of 0 to 63 bits spreads
    // the samples over small and large magnitudes.
    for (int i = 0; i < 30; ++i) ticks.push_back(rng() >> (rng() % 64));
    for (std::uint64_t t : ticks) {
      const std::uint64_t start = rng() % 1000;
      // start + t would wrap for such a pair and put b before a. The test is written as a
      // subtraction because the sum itself could wrap; U64_MAX passes with start 0 alone.
      if (t > U64_MAX - start) continue;
      const Instant a = InstantTicks::make(start);
      const Instant b = InstantTicks::make(start + t);
      // The product of a 64-bit and a 32-bit number stays below 2^96, so the expected value is
      // exact before the division floors it.
      const u128 ns = u128(t) * tb.numer / tb.denom;
      const u128 secs = ns / NSEC_PER_SEC;
      const Duration want =
          secs > U64_MAX ? Duration::MAX
                         : Duration::make(std::uint64_t(secs), std::uint32_t(ns % NSEC_PER_SEC));
      EXPECT_EQ(b.duration_since(a), want) << tb.numer << "/" << tb.denom << " " << t;
      EXPECT_EQ(b.saturating_duration_since(a), want);
      // The reversed order is judged on ticks, not on nanoseconds: under 3/125 a single tick
      // converts to 0 ns, yet the checked call must still give nullopt. With t == 0 the two
      // instants are equal and there is no reversed case.
      if (t != 0) {
        EXPECT_EQ(a.checked_duration_since(b), std::nullopt);
        EXPECT_EQ(a.saturating_duration_since(b), Duration::ZERO);
      }
    }
  }
}

// ticks = floor(ns * denom / numer); the sum must fit 64 bits, and nothing may wrap on the way
// (with numer < denom the product of the quotient passes 2^64 long before the nanoseconds do).
TEST_F(TimeTest, InstantPlusDurationChecksEveryStep) {
  // The last pair makes one nanosecond 4'000'000'000 ticks, so even 100 s (1e11 ns) needs 4e20
  // ticks and overflows although its nanoseconds are small.
  const struct {
    std::uint32_t numer, denom;
  } bases[] = {{125, 3}, {3, 125}, {1, 1}, {1, 4'000'000'000u}};
  // 18'446'744'073 s is the last whole second whose nanoseconds fit 64 bits, and the next entry is
  // the first that does not. 700'000'000 s is 7e17 ns, which fits, but under 3/125 it becomes
  // about 2.9e19 ticks, which does not.
  const Duration durations[] = {Duration::ZERO,
                                Duration::from_nanos(1),
                                Duration::make(1, 5),
                                Duration::from_secs(1'000'000'000),
                                Duration::from_secs(18'446'744'073),
                                Duration::from_secs(18'446'744'074),
                                Duration::MAX,
                                Duration::from_nanos(U64_MAX),
                                Duration::from_secs(100),
                                Duration::from_secs(700'000'000)};
  const std::uint64_t starts[] = {0, 1'000, U64_MAX / 2, U64_MAX - 5, U64_MAX};
  for (const auto& tb : bases) {
    detail::set_timebase(tb.numer, tb.denom);
    for (Duration d : durations) {
      const u128 ns = d.as_nanos();
      // The nanoseconds must fit 64 bits on their own, even where the ticks would fit:
      // 18'446'744'074 s under 125/3 is merely about 4.4e17 ticks, and both operations are still
      // expected to give nullopt.
      const bool ns_fits = ns <= U64_MAX;
      // The largest product, Duration::MAX times 4'000'000'000, is about 7.4e37 and stays inside
      // 128 bits.
      const u128 ticks = ns * tb.denom / tb.numer;
      for (std::uint64_t s : starts) {
        const Instant i = InstantTicks::make(s);
        std::optional<Instant> add, sub;
        // add and sub stay empty when the result would leave 0..U64_MAX. From U64_MAX, adding 1 ns
        // fails under 1/1, but under 125/3 it is floor(3/125) = 0 ticks and gives the same instant
        // back.
        if (ns_fits && ticks <= U64_MAX - s) add = InstantTicks::make(std::uint64_t(s + ticks));
        if (ns_fits && ticks <= s) sub = InstantTicks::make(std::uint64_t(s - ticks));
        EXPECT_EQ(i.checked_add(d), add) << tb.numer << "/" << tb.denom << " " << s << " "
                                         << d.as_secs() << "." << d.subsec_nanos();
        EXPECT_EQ(i.checked_sub(d), sub) << tb.numer << "/" << tb.denom << " " << s;
        // The operators have no empty result to return, so they run just where the checked form
        // has a value; their overflow messages are checked in TimePanics.
        if (add) {
          EXPECT_EQ(i + d, *add);
          Instant j = i;
          j += d;
          EXPECT_EQ(j, *add);
        }
        if (sub) {
          EXPECT_EQ(i - d, *sub);
        }
      }
    }
  }
}

TEST_F(TimeTest, MulDivChecksItsProduct) {
  EXPECT_EQ(detail::mul_div_u64(10, 3, 4), std::optional<std::uint64_t>(7));
  EXPECT_EQ(detail::mul_div_u64(U64_MAX, 1, 1), std::optional<std::uint64_t>(U64_MAX));
  EXPECT_EQ(detail::mul_div_u64(U64_MAX, 2, 1), std::nullopt);
  // The limit applies to the quotient: U64_MAX * 125 is beyond 64 bits, but divided by 126 it fits
  // again and must come out exact.
  EXPECT_EQ(detail::mul_div_u64(U64_MAX, 125, 126),
            std::optional<std::uint64_t>(std::uint64_t(u128(U64_MAX) * 125 / 126)));
  // U64_MAX is divisible by 3, so this is the smallest factor whose triple no longer fits.
  EXPECT_EQ(detail::mul_div_u64(U64_MAX / 3 + 1, 3, 1), std::nullopt);
}

TEST(SystemTime, SubTimespecIsExactAcrossTheSignedRange) {
  constexpr std::int64_t MIN = INT64_MIN, MAX = INT64_MAX;
  // tv_nsec counts forward from tv_sec even before the epoch, so {-1, 999'999'999} is one
  // nanosecond before it. The widest pair, {MAX, 999'999'999} and {MIN, 0}, lies 2^64 - 1 seconds
  // and 999'999'999 ns apart, which still fits unsigned 64-bit seconds.
  const Timespec points[] = {
      {0, 0},   {1, 100},           {2, 0},       {-1, 999'999'999}, {MAX, 999'999'999}, {MIN, 0},
      {MAX, 0}, {MIN, 999'999'999}, {MIN + 1, 5}, {MAX - 1, 7}};
  for (Timespec a : points) {
    for (Timespec b : points) {
      const i128 diff = (i128(a.tv_sec) - b.tv_sec) * 1'000'000'000 + (a.tv_nsec - b.tv_nsec);
      const u128 mag = diff < 0 ? u128(-diff) : u128(diff);
      const Duration want =
          Duration::make(std::uint64_t(mag / 1'000'000'000), std::uint32_t(mag % 1'000'000'000));
      auto r = detail::sub_timespec(a, b);
      ASSERT_EQ(r.is_ok(), diff >= 0) << a.tv_sec << " " << b.tv_sec;
      // Both outcomes carry the distance as a positive Duration: {1, 100} minus {2, 0} is an error
      // holding 999'999'900 ns. Equal points count as success with zero.
      EXPECT_EQ(r.is_ok() ? r.value() : r.error(), want) << a.tv_sec << " " << b.tv_sec;
    }
  }
}

TEST(SystemTime, DurationSinceAndErrors) {
  const timespec early{1, 100}, late{2, 0};
  const SystemTime a = SystemTime::from_timespec(early), b = SystemTime::from_timespec(late);
  EXPECT_EQ(b.duration_since(a).value(), Duration::make(0, 999'999'900));
  auto e = a.duration_since(b);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().duration(), Duration::make(0, 999'999'900));
  // Display and description() have different wordings, and both are fixed here.
  EXPECT_EQ(display(e.error()), "second time provided was later than self");
  EXPECT_EQ(e.error().description().view(), "other time was not earlier than self");
  EXPECT_EQ(debug(e.error()), "SystemTimeError(999.9999ms)");
  EXPECT_EQ(debug(SystemTimeError(Duration::make(1, 500'000'000))), "SystemTimeError(1.5s)");
  EXPECT_EQ(debug(a), "SystemTime { tv_sec: 1, tv_nsec: 100 }");
  EXPECT_EQ(a.duration_since(UNIX_EPOCH).value(), Duration::make(1, 100));

  const timeval tv{5, 250};
  EXPECT_EQ(SystemTime::from_timeval(tv).as_timespec(), (Timespec{5, 250'000}));

  // The wall clock agrees with time() to within a generous margin.
  const std::int64_t before = std::time(nullptr);
  const SystemTime now = SystemTime::now();
  const std::int64_t after = std::time(nullptr);
  EXPECT_GE(now.as_timespec().tv_sec, before - 1);
  EXPECT_LE(now.as_timespec().tv_sec, after + 1);
  EXPECT_TRUE(now.elapsed().is_ok() || now.elapsed().error().duration() < Duration::from_secs(1));
}

TEST(SystemTime, CheckedArithmeticAgainstExactTotals) {
  constexpr std::int64_t MIN = INT64_MIN, MAX = INT64_MAX;
  const Timespec points[] = {{0, 0},
                             {1, 999'999'999},
                             {-5, 1},
                             {MAX, 999'999'999},
                             {MAX, 0},
                             {MIN, 0},
                             {MIN, 999'999'999},
                             {MAX - 1, 500'000'000}};
  const Duration durations[] = {Duration::ZERO,
                                Duration::from_nanos(1),
                                Duration::make(0, 999'999'999),
                                Duration::from_secs(1),
                                Duration::from_secs(std::uint64_t(MAX)),
                                Duration::make(std::uint64_t(MAX), 999'999'999),
                                Duration::from_secs(std::uint64_t(MAX) + 1),
                                Duration::MAX};
  const i128 lo = i128(MIN) * 1'000'000'000, hi = i128(MAX) * 1'000'000'000 + 999'999'999;
  auto from_total = [&](i128 t) -> std::optional<SystemTime> {
    if (t < lo || t > hi) return std::nullopt;
    i128 s = t / 1'000'000'000, n = t % 1'000'000'000;
    // Division truncates toward zero, so a negative total can leave a negative remainder, which
    // must borrow a second: t = -1 gives s = 0, n = -1, and then {-1, 999'999'999}.
    if (n < 0) n += 1'000'000'000, s -= 1;
    return SystemTime::from_timespec(Timespec{std::int64_t(s), std::int64_t(n)});
  };
  for (Timespec p : points) {
    const SystemTime t = SystemTime::from_timespec(p);
    const i128 total = i128(p.tv_sec) * 1'000'000'000 + p.tv_nsec;
    for (Duration d : durations) {
      // Seconds beyond the signed range fail even where the sum would come back into it.
      const bool secs_fit = d.as_secs() <= std::uint64_t(MAX);
      const i128 dn = i128(d.as_nanos());
      // For example, {-5, 1} plus MAX + 1 seconds would land on MAX - 4, inside the range, but
      // nullopt is expected because the duration's seconds do not fit the signed type.
      EXPECT_EQ(t.checked_add(d), secs_fit ? from_total(total + dn) : std::nullopt)
          << p.tv_sec << " + " << d.as_secs();
      EXPECT_EQ(t.checked_sub(d), secs_fit ? from_total(total - dn) : std::nullopt)
          << p.tv_sec << " - " << d.as_secs();
    }
  }
  EXPECT_EQ(UNIX_EPOCH + Duration::make(1, 5), SystemTime::from_timespec(Timespec{1, 5}));
  SystemTime t = UNIX_EPOCH;
  // The subtraction has to borrow from the seconds, since tv_nsec may not go below zero.
  t -= Duration::make(0, 1);
  EXPECT_EQ(t.as_timespec(), (Timespec{-1, 999'999'999}));
}

TEST(TimePanics, ReportTheirMessages) {
  // Ticks to nanoseconds divides by denom and the reverse divides by numer, so a zero in either
  // place has its own case. The SystemTime cases expect the same wording as the Instant ones,
  // "instant" included.
  const struct {
    const char* mode;
    const char* message;
  } cases[] = {
      {"later", "supplied instant is later than self"},
      {"minus", "supplied instant is later than self"},
      {"add", "overflow when adding duration to instant"},
      {"add_assign", "overflow when adding duration to instant"},
      {"sub", "overflow when subtracting duration from instant"},
      {"zero_denom", "attempt to divide by zero"},
      {"zero_numer", "attempt to divide by zero"},
      {"system_add", "overflow when adding duration to instant"},
      {"system_sub", "overflow when subtracting duration from instant"},
  };
  for (const auto& c : cases) {
    const test::Outcome o = test::run_program("time_panics", std::vector<std::string>{c.mode});
    // A panic may end the child by a signal or by exit status 101; a normal exit means that the
    // operation did not panic.
    EXPECT_TRUE(WIFSIGNALED(o.status) || (WIFEXITED(o.status) && WEXITSTATUS(o.status) == 101))
        << c.mode << " status " << o.status;
    // The quotes are part of the search, so a longer message that merely contains the text does
    // not match.
    EXPECT_NE(o.err.find(std::string("'") + c.message + "'"), std::string::npos)
        << c.mode << ": " << o.err;
  }
}

} // namespace
} // namespace tavo::time
