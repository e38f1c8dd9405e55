// Integers that an expanded template writes straight into the sink (no width) against the
// general path: the same sink calls, in the same order, for every integer type, many values and
// every spec that takes the direct path (and a few that don't), with failures injected at each
// call; and the digit routines against std::to_chars.
// TAVO_INT_DIGITS_EXHAUSTIVE=1 runs the 32-bit routines over every value (about a minute).
#include <charconv>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <tavo/fmt.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;

namespace {

using test::LogSink;

// Keeps the default write_char, so a character reaches it as a write_str of its encoding.
struct StrLog final : fmt::Write {
  std::vector<std::string> calls;
  usize fail_at = ~usize(0);
  fmt::Result write_str(Str s) override {
    calls.push_back("s:" + std::string(s.view()));
    return calls.size() > fail_at ? fmt::Result(fmt::Error{}) : fmt::Result();
  }
};

// Not final: the direct path cannot know what write_char does and calls it.
struct OpenStrLog : fmt::Write {
  std::vector<std::string> calls;
  fmt::Result write_str(Str s) override {
    calls.push_back("s:" + std::string(s.view()));
    return {};
  }
};

static_assert(fmt::detail::DefaultWriteChar<StrLog>);
static_assert(!fmt::detail::DefaultWriteChar<LogSink>);
static_assert(!fmt::detail::DefaultWriteChar<OpenStrLog>);
static_assert(!fmt::detail::DefaultWriteChar<fmt::Formatter>);

// Expands S with v through write_to (direct where it applies) and through the template's
// records (fmt::write, always the Formatter), into sinks of type Log, and compares the calls;
// then, if `inject`, again failing at each call. Returns the text of the direct path.
template <class Log, fmt::detail::Lit S, class T>
std::string same_calls(const T& v, bool inject) {
  Log direct, records;
  fmt::Result r1 = fmt::write_to(direct, fmt::Template<S>{}, v);
  auto b = fmt::Template<S>::bind(v);
  fmt::Result r2 = fmt::write(static_cast<fmt::Write&>(records), b.arguments());
  EXPECT_TRUE(r1.is_ok() && r2.is_ok()) << S.s;
  EXPECT_EQ(direct.calls, records.calls) << S.s << " of " << +v;
  for (usize k = 0; inject && k < records.calls.size(); ++k) {
    Log x, y;
    x.fail_at = y.fail_at = k;
    r1 = fmt::write_to(x, fmt::Template<S>{}, v);
    r2 = fmt::write(static_cast<fmt::Write&>(y), b.arguments());
    EXPECT_TRUE(r1.is_err() && r2.is_err()) << S.s << " failing at " << k;
    EXPECT_EQ(x.calls, y.calls) << S.s << " of " << +v << " failing at " << k;
  }
  std::string text;
  for (const std::string& c : direct.calls)
    text += c[0] == 's' ? c.substr(2) : std::string(1, char(std::stoi(c.substr(2))));
  return text;
}

template <class T>
std::string to_chars_str(T v, int base) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  return std::string(buf, r.ptr);
}

template <class Log, class T>
void check_value(T v, bool inject) {
  using U = std::make_unsigned_t<T>;
  const std::string dec = to_chars_str(v, 10), hex = to_chars_str(U(v), 16);
  std::string hex_upper = hex;
  for (char& c : hex_upper)
    if (c >= 'a') c = char(c - 'a' + 'A');
  const std::string plus = v < 0 ? dec : "+" + dec;
  // The direct path: no width.
  EXPECT_EQ((same_calls<Log, "{}">(v, inject)), dec);
  EXPECT_EQ((same_calls<Log, "{:?}">(v, inject)), dec);
  EXPECT_EQ((same_calls<Log, "{:x}">(v, inject)), hex);
  EXPECT_EQ((same_calls<Log, "{:X}">(v, inject)), hex_upper);
  EXPECT_EQ((same_calls<Log, "{:#x}">(v, inject)), "0x" + hex);
  EXPECT_EQ((same_calls<Log, "{:#X}">(v, inject)), "0x" + hex_upper);
  EXPECT_EQ((same_calls<Log, "{:x?}">(v, inject)), hex);
  EXPECT_EQ((same_calls<Log, "{:#X?}">(v, inject)), "0x" + hex_upper);
  EXPECT_EQ((same_calls<Log, "{:+}">(v, inject)), plus);
  EXPECT_EQ((same_calls<Log, "{:+#x}">(v, inject)), "+0x" + hex);
  EXPECT_EQ((same_calls<Log, "{:#}">(v, inject)), dec);
  EXPECT_EQ((same_calls<Log, "{:0}">(v, inject)), dec);
  EXPECT_EQ((same_calls<Log, "{:*^.3}">(v, inject)), dec);
  EXPECT_EQ((same_calls<Log, "<{}|{0:x}>">(v, inject)), "<" + dec + "|" + hex + ">");
  // With a width the Formatter pads; mixed with direct placeholders in one template.
  EXPECT_EQ((same_calls<Log, "{:1}">(v, inject)), dec);
  const std::string zeros(hex.size() < 4 ? 4 - hex.size() : 0, '0');
  EXPECT_EQ((same_calls<Log, "[{:>24}|{0}|{0:#06x}]">(v, inject)),
            "[" + std::string(24 - dec.size(), ' ') + dec + "|" + dec + "|0x" + zeros + hex + "]");
}

template <class T>
void check_type(std::mt19937_64& rng) {
  using L = std::numeric_limits<T>;
  using U = std::make_unsigned_t<T>;
  std::vector<T> values = {L::min(), L::max(), T(0), T(1), T(L::max() - 1), T(L::min() + 1)};
  // Every digit length and its neighbours; the digit routines' own test covers more values.
  U p = 1;
  for (unsigned i = 0; i < L::digits10 + 1u; ++i, p = U(p * 10))
    for (U d : {U(0), U(1), U(-1)}) values.push_back(T(U(p + d)));
  for (int i = 0; i < 24; ++i) {
    U u = static_cast<U>(rng() >> (64 - sizeof(T) * 8 + rng() % (sizeof(T) * 8)));
    values.push_back(T(rng() & 1 ? U(U(0) - u) : u));
  }
  // Failures are injected, and the default-write_char sink tried, for the extremes and the
  // shortest lengths.
  for (usize i = 0; i < values.size(); ++i) {
    check_value<LogSink>(values[i], i < 12);
    if (i < 12) check_value<StrLog>(values[i], true);
    if (::testing::Test::HasFailure()) return;
  }
}

} // namespace

TEST(FmtIntDirect, SameCallsAsTheFormatterPath) {
  std::mt19937_64 rng(0x7a5f00d1);
  check_type<signed char>(rng);
  check_type<unsigned char>(rng);
  check_type<short>(rng);
  check_type<unsigned short>(rng);
  check_type<int>(rng);
  check_type<unsigned>(rng);
  check_type<long>(rng);
  check_type<unsigned long>(rng);
  check_type<long long>(rng);
  check_type<unsigned long long>(rng);
}

TEST(FmtIntDirect, SinksThatMayReplaceWriteCharGetIt) {
  OpenStrLog open;
  ASSERT_TRUE(fmt::write_to(open, "{}|{:+x}"_f, -5, 10u).is_ok());
  // Default write_char: the sign arrives as a write_str of its own.
  EXPECT_EQ(open.calls, (std::vector<std::string>{"s:", "s:-", "s:5", "s:|", "s:+", "s:a"}));

  // A Display operation writing a template into its Formatter: the calls reach the sink as
  // they would through the Formatter's own forwarding.
  struct Negated {
    int v;
    fmt::Result fmt_display(fmt::Formatter& f) const { return fmt::write_to(f, "({})"_f, -v); }
  };
  LogSink log;
  ASSERT_TRUE(fmt::write_to(log, "{}"_f, Negated{7}).is_ok());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"s:", "s:(", "c:45", "s:7", "s:)"}));
}

namespace {

template <class U>
void check_routines(U v) {
  char b[24];
  using namespace fmt::num;
  const std::string dec = to_chars_str(v, 10), hex = to_chars_str(v, 16);
  std::string hex_upper = hex;
  for (char& c : hex_upper)
    if (c >= 'a') c = char(c - 'a' + 'A');
  char* end = b + sizeof b;
  if constexpr (sizeof(U) == 8) {
    ASSERT_EQ(std::string(dec_digits_u64(v, end), end), dec);
    ASSERT_EQ(std::string(hex_digits_u64(v, end, false), end), hex);
    ASSERT_EQ(std::string(hex_digits_u64(v, end, true), end), hex_upper);
  } else {
    ASSERT_EQ(std::string(dec_digits_u32(v, end), end), dec);
    ASSERT_EQ(std::string(hex_digits_u32(v, end, false), end), hex);
    ASSERT_EQ(std::string(hex_digits_u32(v, end, true), end), hex_upper);
  }
}

} // namespace

TEST(FmtIntDirect, DigitRoutinesAgainstToChars) {
  std::mt19937_64 rng(0x7a5f00d2);
  std::uint64_t p = 1;
  for (int i = 0; i < 20; ++i, p *= 10)
    for (std::uint64_t d : {0ull, 1ull, ~0ull, 2ull, ~1ull}) {
      check_routines<std::uint64_t>(p + d);
      check_routines<std::uint32_t>(std::uint32_t(p + d));
    }
  // Powers of two border the hexadecimal length classes, powers of ten the decimal ones.
  for (unsigned s = 0; s < 64; ++s)
    for (std::uint64_t d : {0ull, 1ull, ~0ull}) {
      check_routines<std::uint64_t>((1ull << s) + d);
      check_routines<std::uint32_t>(std::uint32_t((1ull << s) + d));
    }
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t v = rng() >> (rng() % 64);
    check_routines<std::uint64_t>(v);
    check_routines<std::uint32_t>(std::uint32_t(v));
  }
  for (std::uint32_t v = 0; v < 200000; ++v) check_routines<std::uint32_t>(v);
  for (std::uint32_t v = ~0u - 100000; v != 0; ++v) check_routines<std::uint32_t>(v);

  const char* all = std::getenv("TAVO_INT_DIGITS_EXHAUSTIVE");
  if (!all || std::string(all) != "1") return;
  std::uint32_t v = 0;
  do {
    check_routines<std::uint32_t>(v);
    if (::testing::Test::HasFatalFailure()) return;
  } while (++v != 0);
}
