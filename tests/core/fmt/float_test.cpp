// Display, Debug, LowerExp and UpperExp of float and double through templates: the layouts of
// every interface, sign mode, flag, width and precision; padding against printf where printf
// has the same layout; the text of every form against std::to_chars; the largest precision a
// count argument can give.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using test::render;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr usize USIZE_MAX = std::numeric_limits<usize>::max();

struct Case {
  std::string got;
  const char* expected;
};

void check(const std::vector<Case>& cases) {
  for (usize i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(FmtFloat, DisplayAndDebugNeverUseExponents) {
  check({
      {render("{}"_f, 1.0), "1"},
      {render("{}"_f, 0.1), "0.1"},
      {render("{}"_f, 1e20), "100000000000000000000"},
      {render("{}"_f, 1e-7), "0.0000001"},
      {render("{}"_f, 1.5e300), ("15" + std::string(299, '0')).c_str()},
      {render("{:?}"_f, 1.0), "1.0"},
      {render("{:?}"_f, 0.1), "0.1"},
      {render("{:?}"_f, 1e20), "100000000000000000000.0"},
      {render("{:?}"_f, 1e-7), "0.0000001"},
      {render("{:?}"_f, 123.25), "123.25"},
      {render("{:?}"_f, 5e-324), ("0." + std::string(323, '0') + "5").c_str()},
      {render("{}"_f, 0.1f), "0.1"},
      {render("{:?}"_f, 16777216.0f), "16777216.0"},
      {render("{}"_f, 3.4028235e38f), "340282350000000000000000000000000000000"},
  });
}

TEST(FmtFloat, SignsOfZeroNanAndInfinity) {
  check({
      {render("{}"_f, -0.0), "0"},
      {render("{:+}"_f, 0.0), "+0"},
      {render("{:+}"_f, -0.0), "+0"},
      {render("{:?}"_f, -0.0), "-0.0"},
      {render("{:?}"_f, 0.0), "0.0"},
      {render("{:+?}"_f, 0.0), "+0.0"},
      {render("{:+?}"_f, -0.0), "-0.0"},
      {render("{:.2}"_f, -0.0), "0.00"},
      {render("{:.2?}"_f, -0.0), "-0.00"},
      {render("{:e}"_f, -0.0), "0e0"},
      {render("{:+e}"_f, -0.0), "+0e0"},
      {render("{:.1}"_f, -0.01), "-0.0"}, // a negative value that rounds to zero keeps its sign
      {render("{}"_f, NaN), "NaN"},
      {render("{:+}"_f, -NaN), "NaN"},
      {render("{:?}"_f, -NaN), "NaN"},
      {render("{:e}"_f, NaN), "NaN"},
      {render("{:.3}"_f, NaN), "NaN"},
      {render("{}"_f, INF), "inf"},
      {render("{}"_f, -INF), "-inf"},
      {render("{:+}"_f, INF), "+inf"},
      {render("{:?}"_f, -INF), "-inf"},
      {render("{:E}"_f, INF), "inf"},
      {render("{:.2e}"_f, -INF), "-inf"},
      {render("{:+}"_f, 1.5f), "+1.5"},
      {render("{:+?}"_f, -1.5f), "-1.5"},
  });
}

TEST(FmtFloat, Precision) {
  check({
      {render("{:.1}"_f, 0.25), "0.2"},
      {render("{:.1}"_f, 0.35), "0.3"},
      {render("{:.0}"_f, 0.5), "1"},
      {render("{:.0}"_f, 1.5), "2"},
      {render("{:.0}"_f, 2.5), "2"},
      {render("{:.2}"_f, 0.125), "0.12"},
      {render("{:.2}"_f, 1.005), "1.00"},
      {render("{:.3}"_f, 0.0), "0.000"},
      {render("{:.3}"_f, 1e-10), "0.000"},
      {render("{:.0}"_f, 0.0), "0"},
      {render("{:.0}"_f, 0.4), "0"},
      {render("{:.0}"_f, 9.5), "10"},
      {render("{:.1}"_f, 9.96), "10.0"},
      {render("{:.3}"_f, 1e20), "100000000000000000000.000"},
      {render("{:.*}"_f, usize(2), 3.14159), "3.14"},
      {render("{:.1$}"_f, 3.14159, usize(3)), "3.142"},
      {render("{:.2?}"_f, 1.0), "1.00"},
      {render("{:.20}"_f, 0.1f), "0.10000000149011611938"},
      {render("{:.119}"_f, -1e-300), ("-0." + std::string(119, '0')).c_str()},
      {render("{:.127?}"_f, -1e-300), ("-0." + std::string(127, '0')).c_str()},
  });
}

TEST(FmtFloat, ExponentForms) {
  check({
      {render("{:e}"_f, 1234.5), "1.2345e3"},
      {render("{:E}"_f, 1234.5), "1.2345E3"},
      {render("{:e}"_f, 0.0), "0e0"},
      {render("{:.2e}"_f, 0.0), "0.00e0"},
      {render("{:.2E}"_f, 0.0), "0.00E0"},
      {render("{:.0e}"_f, 0.0), "0e0"},
      {render("{:.2e}"_f, 1.0), "1.00e0"},
      {render("{:e}"_f, 1e-7), "1e-7"},
      {render("{:E}"_f, 1e-7), "1E-7"},
      {render("{:.2e}"_f, 123456.0), "1.23e5"},
      {render("{:.0e}"_f, 1.5), "2e0"},
      {render("{:.0e}"_f, 2.5), "2e0"},
      {render("{:.1e}"_f, 9.96), "1.0e1"},
      {render("{:e}"_f, 5e-324), "5e-324"},
      {render("{:e}"_f, 1.7976931348623157e308), "1.7976931348623157e308"},
      {render("{:e}"_f, 0.1f), "1e-1"},
      {render("{:e}"_f, 1.0), "1e0"},
      {render("{:+e}"_f, 1.0), "+1e0"},
      {render("{:.3e}"_f, -1.0f), "-1.000e0"},
  });
}

TEST(FmtFloat, WidthFillAndZeroPadding) {
  check({
      {render("{:6}"_f, 1.5), "   1.5"},
      {render("{:06}"_f, -1.5), "-001.5"},
      {render("{:2}"_f, 1.5), "1.5"},
      {render("{:<6}"_f, 1.5), "1.5   "},
      {render("{:^7}"_f, 1.5), "  1.5  "},
      {render("{:*^8}"_f, -1.5), "**-1.5**"},
      {render("{:*^9}"_f, -1.5), "**-1.5***"},
      {render("{:<06}"_f, -1.5), "-001.5"}, // zero padding ignores the alignment
      {render("{:+08.2}"_f, 3.14159), "+0003.14"},
      {render("{:08?}"_f, -0.0), "-00000.0"},
      {render("{:>8?}"_f, 1.0), "     1.0"},
      {render("{:010.3e}"_f, -1234.5), "-001.234e3"},
      {render("{:>10E}"_f, 1234.5), "  1.2345E3"},
      {render("{:06}"_f, INF), "000inf"},
      {render("{:6}"_f, NaN), "   NaN"},
      {render("{:<5}"_f, -INF), "-inf "},
      {render("{:x>1$}"_f, 2.5, usize(5)), "xx2.5"},
      {render("{:05}"_f, 1.5f), "001.5"},
  });
}

// Widths, zero padding, alignment and signs against printf's %f, whose layout is the same for
// finite values (apart from the two known differences excluded here).
TEST(FmtFloat, FixedPaddingAgainstPrintf) {
  std::mt19937_64 rng(20);
  for (int i = 0; i < 3000; ++i) {
    double v = std::ldexp(double(rng() >> 11), int(rng() % 80) - 70);
    if (rng() & 1) v = -v;
    usize width = rng() % 30, precision = rng() % 12;
    int w = int(width), p = int(precision);
    if (v == 0 || (precision == 0 && std::fabs(v) == 0.5)) continue;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%*.*f", w, p, v);
    EXPECT_EQ(render("{:1$.2$}"_f, v, width, precision), buf);
    std::snprintf(buf, sizeof buf, "%0*.*f", w, p, v);
    EXPECT_EQ(render("{:01$.2$}"_f, v, width, precision), buf);
    std::snprintf(buf, sizeof buf, "%-*.*f", w, p, v);
    EXPECT_EQ(render("{:<1$.2$}"_f, v, width, precision), buf);
    std::snprintf(buf, sizeof buf, "%+0*.*f", w, p, v);
    EXPECT_EQ(render("{:+01$.2$}"_f, v, width, precision), buf);
    if (HasFailure()) return;
  }
}

// std::to_chars's text with its exponent written as ours: "e+03" -> "e3", "e-05" -> "e-5".
template <class F, class... Args>
std::string to_chars_text(F v, Args... args) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, args...);
  std::string s(buf, r.ptr);
  usize e = s.find('e');
  if (e == std::string::npos) return s;
  std::string exp = s.substr(e + 1);
  bool negative = exp[0] == '-';
  exp.erase(0, exp.find_first_not_of("+-0"));
  return s.substr(0, e + 1) + (negative ? "-" : "") + (exp.empty() ? "0" : exp);
}

// Reads back as v.
template <class F>
bool reads_back(const std::string& s, F v) {
  if constexpr (sizeof(F) == 8)
    return std::strtod(s.c_str(), nullptr) == v;
  else
    return std::strtof(s.c_str(), nullptr) == v;
}

// Every form's text against std::to_chars, for random bit patterns and ordinary magnitudes: the
// exact forms must match byte for byte; the shortest forms too, except where v lies halfway
// between two shortest candidates (std::to_chars takes the even one, we the upper one), where
// both must have the same length and read back as v.
template <class F>
void check_against_to_chars(F v, usize p) {
  using std::chars_format;
  ASSERT_EQ(render("{:.1$}"_f, v, p), to_chars_text(v, chars_format::fixed, int(p)))
      << v << " " << p;
  ASSERT_EQ(render("{:.1$e}"_f, v, p), to_chars_text(v, chars_format::scientific, int(p)))
      << v << " " << p;
  std::string ours = render("{}"_f, v), theirs = to_chars_text(v, chars_format::fixed);
  if (ours != theirs) {
    ASSERT_EQ(ours.size(), theirs.size()) << v;
    ASSERT_TRUE(reads_back(ours, v)) << ours;
  }
  ours = render("{:e}"_f, v), theirs = to_chars_text(v, chars_format::scientific);
  if (ours != theirs) {
    ASSERT_EQ(ours.size(), theirs.size()) << v;
    ASSERT_TRUE(reads_back(ours, v)) << ours;
  }
}

TEST(FmtFloat, TextAgainstToChars) {
  std::mt19937_64 rng(22);
  for (int i = 0; i < 4000; ++i) {
    double v = i % 2 ? std::bit_cast<double>(rng())
                     : double(rng() >> 11) / double(std::uint64_t(1) << 53) *
                           std::pow(10.0, int(rng() % 40) - 15);
    // Zero's sign and a tie with no digit kept are the known differences (tested above).
    if (!std::isfinite(v) || v == 0 || std::fabs(v) == 0.5) continue;
    usize p = i % 16 == 0 ? rng() % 120 : rng() % 30;
    check_against_to_chars(v, p);
    auto f = static_cast<float>(v);
    if (std::isfinite(f) && f != 0 && std::fabs(f) != 0.5f) check_against_to_chars(f, p);
    if (HasFatalFailure()) return;
  }
}

// The shortest exponential form of floats from random bit patterns (every binade, subnormals,
// both signs) and at the ends of the digit and exponent counts, against std::to_chars: lower and
// upper case, with and without "+", byte for byte but for ties (same length, reads back).
TEST(FmtFloat, F32ExponentFormAgainstToChars) {
  auto check = [](float f) {
    std::string theirs = to_chars_text(f, std::chars_format::scientific);
    std::string upper = theirs;
    for (char& c : upper) c = c == 'e' ? 'E' : c;
    std::string plus = f < 0 ? theirs : "+" + theirs;
    for (auto [ours, want] :
         {std::pair{render("{:e}"_f, f), theirs}, std::pair{render("{:E}"_f, f), upper},
          std::pair{render("{:+e}"_f, f), plus}}) {
      if (ours == want) continue;
      EXPECT_EQ(ours.size(), want.size()) << ours << " " << want;
      EXPECT_TRUE(reads_back(ours.substr(ours[0] == '+'), f)) << ours;
    }
  };
  for (float f : {1.0f,          9.0f,           1e-9f,           123456789.0f, 1.23456789e-10f,
                  3.4028235e38f, -3.4028235e38f, 1.17549435e-38f, 1.4e-45f,     -1.4e-45f,
                  1e-45f,        9.9999994e37f,  1e38f,           1e10f,        1.5e-5f,
                  -7e9f,         0.1f,           16777216.0f,     16777217.0f,  2.5e-44f})
    check(f);
  std::mt19937_64 rng(23);
  for (int i = 0; i < 100000 && !HasFailure(); ++i) {
    auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(f) && f != 0) check(f);
  }
}

// Without a width short texts are laid out straight on the stack; a width of 0 (never more
// than the text) takes the parts. Both must give the same text.
TEST(FmtFloat, UnpaddedTextEqualsPartsText) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 6000; ++i) {
    double v = i % 2 ? std::bit_cast<double>(rng())
                     : std::ldexp(double(rng() >> 11), int(rng() % 140) - 100);
    float f = static_cast<float>(v);
    usize p = rng() % 140, w = 0;
    EXPECT_EQ(render("{}"_f, v), render("{:1$}"_f, v, w));
    EXPECT_EQ(render("{:?}"_f, v), render("{:1$?}"_f, v, w));
    EXPECT_EQ(render("{:+e}"_f, v), render("{:+1$e}"_f, v, w));
    EXPECT_EQ(render("{:E}"_f, f), render("{:1$E}"_f, f, w));
    EXPECT_EQ(render("{:+?}"_f, f), render("{:+1$?}"_f, f, w));
    EXPECT_EQ(render("{:.1$}"_f, v, p), render("{:2$.1$}"_f, v, p, w));
    EXPECT_EQ(render("{:.1$?}"_f, f, p), render("{:2$.1$?}"_f, f, p, w));
    EXPECT_EQ(render("{:.1$e}"_f, v, p), render("{:2$.1$e}"_f, v, p, w));
    EXPECT_EQ(render("{:+.1$E}"_f, f, p), render("{:+2$.1$E}"_f, f, p, w));
    if (HasFailure()) return;
  }
}

// The largest precision a count argument can give: the digit count saturates instead of
// wrapping to zero, only the exact expansion is computed, and the rest is zeros streamed until
// the sink gives up.
TEST(FmtFloat, LargestPrecisionSaturates) {
  struct Form {
    fmt::Result (*run)(fmt::Write&, usize);
    const char* head;
  } forms[] = {
      {[](fmt::Write& w, usize p) { return fmt::write_to(w, "{:.1$e}"_f, 1.5, p); }, "1.5"},
      {[](fmt::Write& w, usize p) { return fmt::write_to(w, "{:.1$E}"_f, -0.1f, p); },
       "-1.00000001490116119384765625"},
      {[](fmt::Write& w, usize p) { return fmt::write_to(w, "{:.1$e}"_f, 0.0, p); }, "0."},
      {[](fmt::Write& w, usize p) { return fmt::write_to(w, "{:.1$}"_f, 2.5, p); }, "2.5"},
      {[](fmt::Write& w, usize p) { return fmt::write_to(w, "{:.1$?}"_f, 5e-324, p); }, "0.000"},
  };
  for (usize p : {USIZE_MAX, USIZE_MAX - 1}) {
    for (const Form& f : forms) {
      test::FailingSink sink(100000);
      EXPECT_TRUE(f.run(sink, p).is_err());
      EXPECT_GT(sink.out.size(), 100000u - 64);
      EXPECT_EQ(sink.out.substr(0, std::strlen(f.head)), f.head);
      EXPECT_EQ(sink.out.find_first_not_of('0', 1200), std::string::npos) << f.head;
    }
  }
}

TEST(FmtFloat, SinkErrorsPassThrough) {
  for (usize limit = 0; limit < 12; ++limit) {
    test::FailingSink sink(limit);
    fmt::Result r = fmt::write_to(sink, "{:>12.3e}"_f, 1234.5);
    EXPECT_EQ(r.is_err(), limit < 12) << limit;
  }
}

} // namespace
