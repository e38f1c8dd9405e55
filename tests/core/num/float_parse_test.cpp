// Float parsing against glibc's strtod/strtof (correctly rounded), bit for bit: shortest round
// trips from std::to_chars, random decimal strings of every length (800 digits included),
// exact halfway points between adjacent floats and their neighbours, subnormals, overflow and
// underflow, signs and long exponents; the grammar's rejections and the error values.
// TAVO_FLOAT_PARSE_SCALE=<n> multiplies the random case counts.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include <tavo/num.hpp>

#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using num::FloatErrorKind;
using test::render;

usize scale() {
  const char* v = std::getenv("TAVO_FLOAT_PARSE_SCALE");
  return v && *v ? static_cast<usize>(std::strtoull(v, nullptr, 10)) : 1;
}

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}
std::uint32_t bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}
double f64(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}
float f32(std::uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

template <class F>
F oracle(const std::string& s) {
  char* end = nullptr;
  F v;
  if constexpr (std::is_same_v<F, double>)
    v = std::strtod(s.c_str(), &end);
  else
    v = std::strtof(s.c_str(), &end);
  EXPECT_EQ(end, s.c_str() + s.size()) << "the C library stopped early in " << s;
  return v;
}

template <class F>
Result<F, num::ParseFloatError> ours(const std::string& s) {
  if constexpr (std::is_same_v<F, double>)
    return num::parse_f64(Str(std::string_view(s)));
  else
    return num::parse_f32(Str(std::string_view(s)));
}

// The library's parser alone, without the common case that callers compile in.
template <class F>
num::detail::Parsed<F> library(const std::string& s) {
  if constexpr (std::is_same_v<F, double>)
    return num::detail::parse_f64(Str(std::string_view(s)));
  else
    return num::detail::parse_f32(Str(std::string_view(s)));
}

// Ours and the C library's, bit for bit (a NaN by its sign): the parser as callers get it
// (mostly the common case compiled in) and the library's alone.
template <class F>
bool check(const std::string& s) {
  auto r = ours<F>(s);
  if (r.is_err()) {
    ADD_FAILURE() << s << ": " << render("{:?}"_f, r.error());
    return false;
  }
  num::detail::Parsed<F> lib = library<F>(s);
  F want = oracle<F>(s);
  const char* kind = sizeof(F) == 8 ? "f64 " : "f32 ";
  bool ok = true;
  for (auto [got, who] : {std::pair{r.value(), ""}, std::pair{lib.value, " (library alone)"}}) {
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << s << who;
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << s << who;
      ok = ok && !::testing::Test::HasFailure();
    } else if (bits(got) != bits(want)) {
      char g[64], w[64];
      std::snprintf(g, sizeof g, "%a", double(got));
      std::snprintf(w, sizeof w, "%a", double(want));
      ADD_FAILURE() << kind << s << who << ": got " << g << ", want " << w;
      ok = false;
    }
  }
  EXPECT_EQ(lib.error, 0) << kind << s << " (library alone)";
  return ok && lib.error == 0;
}

// Random finite bit patterns: uniform over patterns, so every binade and the subnormals.
double random_f64(std::mt19937_64& rng) {
  for (;;) {
    double v = f64(rng());
    if (std::isfinite(v)) return v;
  }
}
float random_f32(std::mt19937_64& rng) {
  for (;;) {
    float v = f32(static_cast<std::uint32_t>(rng()));
    if (std::isfinite(v)) return v;
  }
}

// Runs of digits that end at every place of an eight-byte block, before the point, before the
// exponent or at the end, and a stray byte at every place: the digits before the stray byte
// must count exactly, and the byte must make the text invalid.
TEST(FloatParseTest, DigitRunsEndingAnywhereInABlock) {
  std::mt19937_64 rng(9);
  auto digits = [&](usize n) {
    std::string d;
    for (usize i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  for (usize a = 0; a <= 17; ++a) {
    for (usize b = 0; b <= 17; ++b) {
      if (a + b == 0) continue;
      for (const char* tail : {"", "e-7", "E+12", "e3"}) {
        std::string s = digits(a) + (b ? "." + digits(b) : "") + tail;
        ASSERT_TRUE(check<double>(s));
        ASSERT_TRUE(check<float>(s));
        for (usize k = 0; k < s.size(); ++k) {
          for (char bad : {'/', ':', ' ', '\x80', '\xb9', '\xff'}) {
            std::string t = s;
            t.insert(t.begin() + static_cast<std::ptrdiff_t>(k), bad);
            EXPECT_TRUE(ours<double>(t).is_err()) << t;
          }
        }
      }
    }
  }
}

TEST(FloatParseTest, ShortestRoundTrips) {
  std::mt19937_64 rng(1);
  char buf[64];
  for (usize i = 0; i < 20000 * scale(); ++i) {
    double d = random_f64(rng);
    auto fmt = i % 3 == 0   ? std::chars_format::scientific
               : i % 3 == 1 ? std::chars_format::fixed
                            : std::chars_format::general;
    std::string s(
        buf,
        std::to_chars(buf, buf + sizeof buf, d, i % 3 == 1 ? std::chars_format::general : fmt).ptr);
    auto r = num::parse_f64(Str(std::string_view(s)));
    ASSERT_TRUE(r.is_ok()) << s;
    ASSERT_EQ(bits(r.value()), bits(d)) << s;
    float f = random_f32(rng);
    std::string t(buf, std::to_chars(buf, buf + sizeof buf, f, fmt).ptr);
    auto rf = num::parse_f32(Str(std::string_view(t)));
    ASSERT_TRUE(rf.is_ok()) << t;
    ASSERT_EQ(bits(rf.value()), bits(f)) << t;
  }
}

// A random literal of the grammar: optional sign, `digits` digits with a point somewhere (or
// none), an exponent in [-exp_range, exp_range] written in one of its forms.
std::string random_literal(std::mt19937_64& rng, usize digits, int exp_range) {
  std::string s;
  switch (rng() % 4) {
  case 0: s += '-'; break;
  case 1: s += '+'; break;
  default: break;
  }
  std::string d;
  for (usize i = 0; i < digits; ++i) d += static_cast<char>('0' + rng() % 10);
  if (rng() % 8 == 0) d.insert(0, rng() % 30, '0');
  if (rng() % 8 == 0) d.append(rng() % 30, '0');
  usize point = rng() % (d.size() + 2);
  if (point <= d.size()) d.insert(point, ".");
  if (d == ".") d = "0.";
  s += d;
  if (exp_range > 0 && rng() % 5 != 0) {
    s += rng() % 2 ? 'e' : 'E';
    long e = static_cast<long>(rng() % (2 * exp_range + 1)) - exp_range;
    if (e >= 0 && rng() % 3 == 0) s += '+';
    if (e < 0) s += '-';
    if (rng() % 6 == 0) s.append(rng() % 25, '0');
    s += std::to_string(std::labs(e));
  }
  return s;
}

TEST(FloatParseTest, RandomLiteralsAgainstStrtod) {
  std::mt19937_64 rng(2);
  for (usize i = 0; i < 40000 * scale(); ++i) {
    usize digits = i % 4 == 0   ? 1 + rng() % 4
                   : i % 4 == 1 ? 17
                   : i % 4 == 2 ? 1 + rng() % 40
                                : 19 + rng() % 3;
    std::string s = random_literal(rng, digits, 400);
    if (!check<double>(s)) return;
    std::string t = random_literal(rng, digits, 60);
    if (!check<float>(t)) return;
  }
}

TEST(FloatParseTest, LongLiteralsAgainstStrtod) {
  std::mt19937_64 rng(3);
  for (usize i = 0; i < 600 * scale(); ++i) {
    usize digits = i % 2 ? 800 : 100 + rng() % 700;
    // Values near every range: the exponent offsets the digit count.
    std::string s = random_literal(rng, digits, 1100);
    if (!check<double>(s)) return;
    std::string t = random_literal(rng, digits, 900);
    if (!check<float>(t)) return;
  }
}

// The exact decimal expansion of a long double, as "d.ddde±x" with no trailing zeros.
std::string exact(long double v) {
  // Enough for the values used here: halfway points and their long double neighbours.
  char buf[1300];
  int n = std::snprintf(buf, sizeof buf, "%.1200Le", v);
  std::string s(buf, static_cast<usize>(n));
  usize e = s.find('e');
  std::string mant = s.substr(0, e), ex = s.substr(e);
  EXPECT_EQ(mant.back(), '0') << "not exact: " << s;
  while (mant.back() == '0') mant.pop_back();
  if (mant.back() == '.') mant.pop_back();
  return mant + ex;
}

// Just above a decimal expansion: a 1 appended far beyond its last digit.
std::string nudged_up(const std::string& s, usize zeros) {
  usize e = s.find('e');
  std::string mant = s.substr(0, e);
  if (mant.find('.') == std::string::npos) mant += '.';
  return mant + std::string(zeros, '0') + "1" + s.substr(e);
}

template <class F>
void check_halfways(F b) {
  F next = std::nextafter(b, std::numeric_limits<F>::infinity());
  long double lb = b;
  // The midpoint, exact in long double (64-bit significand, wide exponent); the float above
  // the largest one is 2^max_exponent.
  long double ln = std::isinf(next) ? std::ldexp(1.0L, std::numeric_limits<F>::max_exponent)
                                    : static_cast<long double>(next);
  long double h = lb + (ln - lb) / 2;
  ASSERT_TRUE(h > lb && h < ln);
  std::string tie = exact(h);
  if (!check<F>(tie)) return;
  // A tie goes to the even significand.
  F got = ours<F>(tie).value();
  EXPECT_EQ(bits(got) & 1, 0u) << tie;
  EXPECT_TRUE(got == b || got == next) << tie;
  check<F>(nudged_up(tie, 0));
  check<F>(nudged_up(tie, 700));
  check<F>(exact(std::nextafter(h, 0.0L)));
  check<F>(exact(std::nextafter(h, std::numeric_limits<long double>::infinity())));
  check<F>("-" + tie);
}

TEST(FloatParseTest, HalfwayPointsAgainstStrtod) {
  std::mt19937_64 rng(4);
  for (usize i = 0; i < 1000 * scale(); ++i) {
    check_halfways(std::fabs(random_f64(rng)));
    check_halfways(std::fabs(random_f32(rng)));
    if (HasFailure()) return;
  }
  // The ends of the ranges: zero to the smallest subnormal, subnormal to normal, the largest
  // finite value to infinity, and a few exact integers past 2^53.
  for (double b : {0.0, f64(1), f64(2), f64(0x000FFFFFFFFFFFFF), f64(0x0010000000000000),
                   std::numeric_limits<double>::max(), std::nextafter(DBL_MAX, 0.0),
                   9007199254740992.0, 9007199254740994.0, 1.0, 0.5})
    check_halfways(b);
  for (float b : {0.0f, f32(1), f32(0x007FFFFF), f32(0x00800000), std::numeric_limits<float>::max(),
                  16777216.0f, 1.0f})
    check_halfways(b);
}

TEST(FloatParseTest, EdgeLiterals) {
  const char* literals[] = {
      "0",
      "-0",
      "+0",
      "0.0",
      "-0.0",
      "00000",
      ".0",
      "0.",
      "0e0",
      "-0e-5",
      "0e100000000000000000",
      "-0e100000000000000000",
      "0.000e99999999999999999999",
      "0e-100000000000000000",
      "1e100000000000000000",
      "-1e100000000000000000",
      "1e-100000000000000000",
      "-1e-100000000000000000",
      "1e99999999999999999",
      "1e-99999999999999999",
      "1e308",
      "1e309",
      "-1e309",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "179769313486231580793728971405301e276",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "2.2250738585072014e-308",
      "4.9406564584124654e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "1e-324",
      "3e-324",
      "1e-400",
      "-1e-400",
      "1e000000000000000000000000000300",
      "1e-000000000000000000000000000300",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000001e78",
      "100000000000000000000000000000000000000000000000000000000000000000000000000000e-78",
      "9007199254740993",
      "9007199254740993.0000000000000000000000000000001",
      "9007199254740992.9999999999999999999999999999999",
      "18446744073709551615",
      "18446744073709551616",
      "99999999999999999999",
      "10000000000000000000",
      "1000000000000000000000000",
      "123456789012345678901234567890",
      "1e23",
      "8.5e-323",
      "1.5",
      "5.",
      ".5",
      "+.5e+1",
      "-5.E-1",
      "0.1",
      "0.2",
      "0.3",
      "3.4028235e38",
      "3.4028236e38",
      "1.17549435e-38",
      "1.4e-45",
      "7e-46",
      "7.1e-46",
      "inf",
      "-inf",
      "+inf",
      "INF",
      "Infinity",
      "-infinity",
      "iNfInItY",
      "nan",
      "NaN",
      "-nan",
      "+NAN"};
  for (const char* s : literals) {
    check<double>(s);
    check<float>(s);
  }
  // A zero significand is zero whatever its exponent, and keeps its sign.
  EXPECT_EQ(bits(num::parse_f64("0e100000000000000000").unwrap()), bits(0.0));
  EXPECT_EQ(bits(num::parse_f64("-0e100000000000000000").unwrap()), bits(-0.0));
  EXPECT_EQ(bits(num::parse_f32("-0.000e-100000000000000000").unwrap()), bits(-0.0f));
}

// Both sides of each limit of the common case that callers compile in: 19 digits (leading zeros
// count), four exponent digits, the exact powers of ten and significands of Clinger's case, the
// normal range of the product, ties (the product is in doubt), zeros with any exponent. Each
// row says whether the common case answers it for f64 and for f32 (else the library's parser
// does); check() compares both ways of parsing with the C library.
TEST(FloatParseTest, CommonCaseLimits) {
  struct Row {
    const char* text;
    bool f64, f32;
  };
  const Row rows[] = {
      {"1234567890123456789", true, true},
      {"9999999999999999999", true, true},
      {"12345678901234567890", false, false},
      {"0000000000000000001", true, true},
      {"00000000000000000001", false, false},
      {"0.123456789012345678", true, true},
      {"0.1234567890123456789", false, false},
      {"12345678.12345678901", true, true},
      {"12345678.123456789012", false, false},
      {"1234567890123456789012345678901234567890", false, false},
      {"0.1234567890123456789012345678901234567890", false, false},
      {"1e0300", true, false},
      {"1e00300", false, false},
      {"1e-0300", true, false},
      {"1e-00300", false, false},
      {"1e1234", false, false},
      {"1e-1234", false, false},
      {"1e0022", true, true},
      {"1e22", true, true},
      {"1e23", false, true}, // the closest double is almost halfway
      {"3e23", true, true},
      {"1e-22", true, true},
      {"1e-23", true, true},
      {"9007199254740992e22", true, true},
      {"9007199254740992e23", false, false}, // 2^76 · 5^23, a tie: 5^23 has 54 bits
      {"9007199254740992e-22", true, true},
      {"9007199254740993", false, true},
      {"9007199254740995", false, true},
      {"16777216e10", true, true},
      {"16777216e-10", true, true},
      {"16777217", true, false},
      {"16777219", true, false},
      {"1e10", true, true},
      {"1e11", true, true},
      {"1e-10", true, true},
      {"1e-11", true, true},
      {"2.2250738585072014e-308", true, false},
      {"2.2250738585072011e-308", false, false},
      {"4.9406564584124654e-324", false, false},
      {"1.7976931348623157e308", true, false},
      {"1.7976931348623159e308", true, false},
      {"3.4028235e38", true, true},
      {"3.4028236e38", true, true},
      {"1.17549435e-38", true, false},
      {"1.1754944e-38", true, true},
      {"1.4e-45", true, false},
      {"0e-400", true, true},
      {"-0e9999", true, true},
      {"-0e10000", false, false},
      {"0.0000000000000000000", false, false},
      {"-0", true, true},
      {"+1.5", true, true},
      {"-.5e-3", true, true},
      {"1.", true, true},
      {"1.e5", true, true},
      {"1E+5", true, true},
  };
  for (const Row& row : rows) {
    Str s{std::string_view(row.text)};
    EXPECT_EQ(num::detail::parse_common<double>(s).error != num::detail::DECLINED, row.f64)
        << "f64 " << row.text;
    EXPECT_EQ(num::detail::parse_common<float>(s).error != num::detail::DECLINED, row.f32)
        << "f32 " << row.text;
    check<double>(row.text);
    check<float>(row.text);
  }
}

TEST(FloatParseTest, VeryLongLiterals) {
  // A tie broken only by the last of 100000 digits, and the same tie left whole; 100000 zeros
  // before the digits of half the smallest subnormal, written out exactly (a tie to zero).
  std::string zeros(100000, '0');
  std::string half = exact(std::ldexp(1.0L, -1075)); // "d.ddd...e-324"
  std::string half_digits = half.substr(0, 1) + half.substr(2, half.find('e') - 2);
  for (const std::string& s : {"9007199254740993." + zeros + "1", "9007199254740993." + zeros,
                               "9007199254740995" + zeros + "e-100000", "0." + zeros + "1e100001",
                               "0." + zeros + half_digits + "e" + std::to_string(100001 - 324),
                               "0." + zeros + half_digits + "1e" + std::to_string(100001 - 324)}) {
    check<double>(s);
    check<float>(s);
  }
  EXPECT_EQ(bits(num::parse_f64(Str(std::string_view("0." + zeros + half_digits + "e" +
                                                     std::to_string(100001 - 324))))
                     .unwrap()),
            0u);
}

TEST(FloatParseTest, Rejections) {
  EXPECT_EQ(num::parse_f64("").unwrap_err().kind(), FloatErrorKind::Empty);
  EXPECT_EQ(num::parse_f32("").unwrap_err().kind(), FloatErrorKind::Empty);
  const char* invalid[] = {
      "+",      "-",        ".",         "e5",   "E5",    "1e",      "1e+",       "1e-",    "1.5x",
      "1.5e5x", " 1",       "1 ",        "0x10", "0x1p3", "1_0",     "1,5",       "--1",    "+-1",
      "1e5.5",  "1.2.3",    "1ee5",      "inf ", "infin", "infinit", "infinityy", "nan(1)", "nana",
      "in",     "\xd9\xa1", "1\xc3\xa9", ".e5",  "-.e5",  "e",       "++1"};
  for (const char* s : invalid) {
    EXPECT_EQ(num::parse_f64(s).unwrap_err().kind(), FloatErrorKind::Invalid) << s;
    EXPECT_EQ(num::parse_f32(s).unwrap_err().kind(), FloatErrorKind::Invalid) << s;
  }
}

TEST(FloatParseTest, ErrorValuesAndParse) {
  auto e = num::parse_f64("x").unwrap_err();
  EXPECT_EQ(e, num::ParseFloatError(num::FloatErrorKind::Invalid));
  EXPECT_EQ(num::parse_f64("").unwrap_err(), num::ParseFloatError(num::FloatErrorKind::Empty));
  EXPECT_EQ(render("{}|{:?}"_f, e, e), "invalid float literal|ParseFloatError { kind: Invalid }");
  const num::ParseFloatError empty(num::FloatErrorKind::Empty);
  EXPECT_EQ(render("{}|{:?}"_f, empty, empty),
            "cannot parse float from empty string|ParseFloatError { kind: Empty }");
  EXPECT_EQ(render("{:>25}"_f, e), "    invalid float literal");
  EXPECT_EQ(render("{:<23}|"_f, e), "invalid float literal  |");
  EXPECT_EQ(tavo::parse<double>("2.5").unwrap(), 2.5);
  EXPECT_EQ(tavo::parse<float>("-0.25").unwrap(), -0.25f);
}

TEST(FloatParseTest, BoolAndCharParsers) {
  EXPECT_TRUE(tavo::parse<bool>("true").unwrap());
  EXPECT_FALSE(tavo::parse<bool>("false").unwrap());
  for (const char* s : {"True", "FALSE", "", " true", "1", "truee"}) {
    auto e = tavo::parse<bool>(s).unwrap_err();
    EXPECT_EQ(render("{}|{:?}"_f, e, e),
              "provided string was not `true` or `false`|ParseBoolError { _priv: () }")
        << s;
  }
  EXPECT_EQ(render("[{:>45}]"_f, num::ParseBoolError{}),
            "[    provided string was not `true` or `false`]");
  EXPECT_EQ(tavo::parse<char32_t>("a").unwrap(), U'a');
  EXPECT_EQ(tavo::parse<char32_t>("\xc3\xa9").unwrap(), U'\u00e9');
  EXPECT_EQ(tavo::parse<char32_t>("\xe2\x82\xac").unwrap(), U'\u20ac');
  EXPECT_EQ(tavo::parse<char32_t>("\xf0\x9f\x98\x80").unwrap(), U'\U0001F600');
  auto empty = tavo::parse<char32_t>("").unwrap_err();
  EXPECT_EQ(render("{}|{:?}"_f, empty, empty),
            "cannot parse char from empty string|ParseCharError { kind: EmptyString }");
  for (const char* s : {"ab", "\xc3\xa9x", "a\xc3\xa9", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"}) {
    auto many = tavo::parse<char32_t>(s).unwrap_err();
    EXPECT_EQ(render("{}|{:?}"_f, many, many),
              "too many characters in string|ParseCharError { kind: TooManyChars }")
        << s;
  }
  EXPECT_EQ(render("{:*^33}"_f, num::ParseCharError(num::CharErrorKind::TooManyChars)),
            "**too many characters in string**");
}

} // namespace
