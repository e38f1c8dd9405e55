// Float to decimal below the formatting interface: decode against long-double arithmetic, the
// shortest digits against std::to_chars, Grisu and the Dragonbox-style path against Dragon (with
// the rate at which Grisu declines), the exact-expansion and integer paths against Dragon, the
// exact digits against glibc's exact printf, the digit cap against the longest exact expansions,
// the layouts part by part, and every assertion message.
//
// TAVO_FLOAT_SAMPLES (default 30000) sets the random samples of the shortest tests;
// TAVO_FLOAT_STRIDE / TAVO_FLOAT_OFFSET (default 65521 / 0) the sweep of 32-bit patterns.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/num/diy_float.hpp"
#include "core/num/flt2dec/flt2dec.hpp"
#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::num::flt2dec;
using namespace tavo::literals;
using fmt::detail::Part;
using test::expect_panic;
using test::render;

// The lowest 16-bit exponent, passed as the limit when the buffer length alone should cut the
// digits. A double's exact expansion ends by its 1074th fractional digit, far above position
// -32768, so this limit cuts nothing.
constexpr std::int16_t NO_LIMIT = std::numeric_limits<std::int16_t>::min();

// An unset variable and one set to the empty string both give the fallback. Otherwise the leading
// decimal digits are taken, and text with no leading digit reads as 0.
usize env_or(const char* name, usize fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<usize>(std::strtoull(v, nullptr, 10)) : fallback;
}

// Digits and exponent with the value 0.d1d2... · 10^exp.
struct Sci {
  std::string digits;
  // One more than the scientific exponent, because the point stands before the first digit: 1.5e3
  // is digits "15" with exp 4.
  int exp = 0;
  // Equality compares the digit text, not the value: "1" and "10" with the same exponent differ.
  // The comparisons therefore also check how many digits a producer wrote.
  bool operator==(const Sci&) const = default;
};

// Lets a failed assertion print the two operands in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Sci& s) {
  return os << "0." << s.digits << "e" << s.exp;
}

// Parses "[-]d[.ddd](e|E)[+-]dd" (ours, glibc's and std::to_chars's scientific forms).
Sci parse_sci(const std::string& s) {
  Sci r;
  // The sign is skipped, so comparisons of Sci say nothing about it; callers that care compare the
  // rendered text or the sign separately.
  usize i = s[0] == '-' ? 1 : 0;
  for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i)
    if (s[i] != '.') r.digits += s[i];
  // The loop leaves i on the 'e', and atoi takes either "+03" or a bare "3" after it. Adding 1
  // moves the point in front of the first digit: "1.5e+03" gives 3 + 1 = 4.
  r.exp = std::atoi(s.c_str() + i + 1) + 1;
  return r;
}

// Copies the digits out of the producer's buffer into a string, so the result stays valid if that
// buffer is reused. The exponent already follows the 0.d1d2 convention and needs no adjustment,
// unlike in parse_sci.
Sci sci(DigitsExp d) {
  return Sci{std::string(d.digits.begin(), d.digits.end()), d.exp};
}

// Without a precision argument std::to_chars writes the shortest text that reads back as v in type
// F, so v must arrive in its own type. 0.1f gives the single digit 1 as a float, but widened to
// double it would need many more.
template <class F>
Sci to_chars_shortest(F v) {
  char buf[64];
  // std::to_chars writes no terminator, so the string has to be built from the returned end
  // pointer. The longest double in this form takes 24 characters, well inside the 64.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return parse_sci(std::string(buf, r.ptr));
}

// Formats in two passes: the first snprintf writes nothing and returns the length, the second
// fills a buffer one byte larger for the terminator. The format must hold one ".*" conversion for
// a double, since the precision is passed as an int just before v.
std::string glibc(const char* format, int precision, double v) {
  int n = std::snprintf(nullptr, 0, format, precision, v);
  std::vector<char> buf(static_cast<usize>(n) + 1);
  std::snprintf(buf.data(), buf.size(), format, precision, v);
  return std::string(buf.data(), static_cast<usize>(n));
}

// A finite double from random bits, with every exponent equally likely.
double random_finite(std::mt19937_64& rng) {
  for (;;) {
    // A pattern whose exponent field is all ones is an infinity or a NaN and is drawn again, about
    // one time in 2048. Either zero can still come out, so callers that decode the result skip it
    // themselves.
    double v = std::bit_cast<double>(rng());
    if (std::isfinite(v)) return v;
  }
}

// Reads the finite member without looking at the kind, so v must be finite and non-zero.
Decoded finite_of(double v) {
  return decode(v).full.finite;
}

// ---- decoding --------------------------------------------------------------------------------

template <class F>
void check_decode(F v) {
  DecodeResult r = decode(v);
  // Checked before the kinds split, so that -0, negative infinity and a NaN with its sign bit set
  // are covered too. signbit reads the bit itself, where v < 0 would be false for -0 and NaN.
  EXPECT_EQ(r.negative, std::signbit(v));
  if (std::isnan(v)) {
    EXPECT_EQ(r.full.kind, FullDecoded::Kind::Nan);
    return;
  }
  if (std::isinf(v)) {
    EXPECT_EQ(r.full.kind, FullDecoded::Kind::Infinite);
    return;
  }
  if (v == 0) {
    EXPECT_EQ(r.full.kind, FullDecoded::Kind::Zero);
    return;
  }
  // Has to be the fatal form, since the finite member read next holds a meaningful value for this
  // kind alone.
  ASSERT_EQ(r.full.kind, FullDecoded::Kind::Finite);
  const Decoded& d = r.full.finite;
  // x86 long double holds every value and midpoint here exactly.
  long double a = std::fabs(static_cast<long double>(v));
  // The midpoint to the neighbour below. nextafter runs in type F, so the step is that of F, while
  // the sum and the halving run in long double. For the double 1.0 this is 1 - 2^-54, while the
  // upper midpoint is 1 + 2^-53, as the spacing halves below a power of two.
  long double lo = (a + std::nextafter(F(std::fabs(v)), F(0))) / 2;
  F next = std::nextafter(F(std::fabs(v)), std::numeric_limits<F>::infinity());
  // Past the largest value the gap above is taken as the gap below.
  long double hi = std::isinf(next) ? 2 * a - lo : (a + next) / 2;
  // The decoded triple shares one exponent: mant is the value, mant + plus the upper end and mant
  // - minus the lower end of the interval that reads back as v. Exact equality is meant, since
  // each of these products fits the 64-bit significand of the long double.
  EXPECT_EQ(std::ldexp(static_cast<long double>(d.mant), d.exp), a) << v;
  EXPECT_EQ(std::ldexp(static_cast<long double>(d.mant + d.plus), d.exp), hi) << v;
  // Below the smallest normal's own power of two the lower gap is taken as half the upper one.
  long double lo_end = std::ldexp(static_cast<long double>(d.mant - d.minus), d.exp);
  // Subnormals have the same spacing as the smallest normals, so the true lower gap does not
  // shrink there. The decoded interval may be narrower than the true one at that value and nowhere
  // else, which the two checks pin down.
  if (lo_end != lo) {
    EXPECT_EQ(a, static_cast<long double>(std::numeric_limits<F>::min())) << v;
    EXPECT_GT(lo_end, lo) << v;
  }
  std::uint64_t bits;
  if constexpr (sizeof(F) == 8)
    bits = std::bit_cast<std::uint64_t>(v);
  else
    bits = std::bit_cast<std::uint32_t>(v);
  bool subnormal = std::fpclassify(v) == FP_SUBNORMAL;
  // With an even last significand bit, a reader that rounds ties to even takes both midpoints to
  // v, so the ends belong to the interval. A subnormal is expected to be marked inclusive whatever
  // its last bit.
  EXPECT_EQ(d.inclusive, subnormal || (bits & 1) == 0) << v;
}

TEST(Flt2decDecode, AgainstNeighboursInLongDouble) {
  std::mt19937_64 rng(10);
  // Takes in the early returns for zero, infinity and NaN, with negative members for the sign, and
  // both sides of the border between normal and subnormal. The last pattern is a NaN with its
  // quiet bit clear, built from bits because an arithmetic route could change it.
  const double specials[] = {1.0,
                             0.1,
                             -2.5,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::nextafter(std::numeric_limits<double>::min(), 0.0),
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::bit_cast<double>(0x7ff0000000000001)};
  for (double v : specials) check_decode(v);
  for (float v :
       {1.0f, 0.1f, std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(), -0.0f, std::numeric_limits<float>::infinity()})
    check_decode(v);
  for (int i = 0; i < 20000; ++i) {
    // Raw patterns are used unfiltered here, since check_decode handles infinities, NaNs and zeros
    // itself.
    check_decode(std::bit_cast<double>(rng()));
    check_decode(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  }
}

// ---- extended floats ---------------------------------------------------------------------------

TEST(Flt2decFp, MulIsTheRoundedHighHalf) {
  using tavo::num::diy_float::Fp;
  std::mt19937_64 rng(11);
  for (int i = 0; i < 100000; ++i) {
    // Setting the top bit makes both significands at least 2^63, the normalised form, so the
    // product is at least 2^126 and its high half keeps at least 63 significant bits. The
    // exponents run from -100 to 99, and their sums stay far inside 16 bits.
    Fp a{rng() | (std::uint64_t(1) << 63), static_cast<std::int16_t>(rng() % 200 - 100)};
    Fp b{rng() | (std::uint64_t(1) << 63), static_cast<std::int16_t>(rng() % 200 - 100)};
    Fp p = a.mul(b);
    u128 exact = u128(a.f) * b.f;
    // Adding 2^63, half a unit of the upper word, before the shift rounds to nearest. The sum
    // cannot overflow 128 bits, because the largest product is 2^128 - 2^65 + 1.
    auto rounded = static_cast<std::uint64_t>((exact + (u128(1) << 63)) >> 64);
    // A difference of one unit in the last place is accepted. The larger operand is put first,
    // because an unsigned subtraction the other way round would wrap.
    EXPECT_LE((p.f > rounded ? p.f - rounded : rounded - p.f), 1u);
    // Dropping the low 64 bits of the product divides by 2^64, which the exponent has to give
    // back.
    EXPECT_EQ(p.e, a.e + b.e + 64);
    // The shift of 0 to 62 spreads the bit length of the significand. Zero is skipped below
    // because it has no leading bit to move to the top.
    Fp small{rng() >> (rng() % 63), 5};
    if (small.f == 0) continue;
    Fp n = small.normalize();
    EXPECT_GE(n.f, std::uint64_t(1) << 63);
    // Normalising must keep the value, so shifting back by the change in exponent restores the
    // significand. With f = 1 and e = 5 the result is f = 2^63 and e = -58, and shifting right by
    // 63 gives 1 again.
    EXPECT_EQ(u128(n.f) >> (small.e - n.e), small.f);
    // Aligning a number to its own exponent must change nothing, and aligning the original to the
    // normalised exponent must give the same result as normalize.
    EXPECT_EQ(n.normalize_to(static_cast<std::int16_t>(n.e)), n);
    EXPECT_EQ(small.normalize_to(n.e), n);
  }
  // Going from exponent 0 up to 1 would need a right shift and could lose bits, so a target above
  // the current exponent is refused.
  EXPECT_EQ(expect_panic([] {
              (void)Fp{1, 0}.normalize_to(1);
            }).message,
            "assertion failed: edelta >= 0");
}

// ---- shortest digits -------------------------------------------------------------------------

template <class F>
void check_shortest(F v, usize& declined) {
  // Needs a finite, non-zero v, which the callers ensure by skipping the rest. Dragon's digits are
  // the reference for the other producers, and are themselves checked against std::to_chars on the
  // absolute value, as the digits carry no sign.
  Decoded d = decode(v).full.finite;
  char gbuf[MAX_SIG_DIGITS], dbuf[MAX_SIG_DIGITS];
  Sci dragon = sci(dragon::format_shortest(d, dbuf));
  Sci theirs = to_chars_shortest(std::fabs(v));
  if (dragon != theirs) {
    // v lies exactly halfway between two shortest candidates: std::to_chars takes the even
    // one, Dragon the upper one.
    Sci exact = parse_sci(glibc("%.*e", 1100, double(std::fabs(v))));
    // 1100 digits are more than the exact expansion of a double can fill, so once the trailing
    // zeros are gone the string is the exact value. A float widens to double without change.
    exact.digits.erase(exact.digits.find_last_not_of('0') + 1);
    // A tie means the exact value is their digits followed by a single 5. For 1125899906842624.25,
    // std::to_chars ends in 624.2 and Dragon in 624.3, and the exact digits are those of the
    // former plus "5".
    ASSERT_EQ(exact, (Sci{theirs.digits + "5", theirs.exp})) << v << " is no tie";
    Sci up = theirs;
    // round_up adds one to the last digit in place. No carry can come out, because the candidate
    // chosen by std::to_chars ends in an even digit, at most 8.
    ASSERT_FALSE(round_up(std::span(up.digits.data(), up.digits.size())));
    ASSERT_EQ(dragon, up) << v;
  }
  char rbuf[MAX_SIG_DIGITS];
  // The type is passed explicitly because Decoded does not record whether it came from a float or
  // a double. This path must answer for each value, while Grisu below may decline, which is
  // counted and is no failure.
  ASSERT_EQ(sci(dragonbox::format_shortest<F>(d, rbuf)), dragon) << v;
  if (std::optional<DigitsExp> g = grisu::format_shortest_opt(d, gbuf))
    ASSERT_EQ(sci(*g), dragon) << v;
  else
    ++declined;
  // Both producers' text reads back as the same bits.
  std::string shown = render("{}"_f, v), exp_form = render("{:e}"_f, v);
  // Reading back uses the function of the same width: strtod followed by narrowing would round
  // twice and could miss the float. Comparing bits instead of values also checks the sign, since v
  // is rendered here with its sign.
  if constexpr (sizeof(F) == 8) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(shown.c_str(), nullptr)),
              std::bit_cast<std::uint64_t>(v))
        << shown;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(exp_form.c_str(), nullptr)),
              std::bit_cast<std::uint64_t>(v))
        << exp_form;
  } else {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(shown.c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(v))
        << shown;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(exp_form.c_str(), nullptr)),
              std::bit_cast<std::uint32_t>(v))
        << exp_form;
  }
}

TEST(Flt2decShortest, RandomDoublesAgainstToChars) {
  std::mt19937_64 rng(12);
  usize n = env_or("TAVO_FLOAT_SAMPLES", 30000), declined = 0;
  for (usize i = 0; i < n; ++i) {
    double v = random_finite(rng);
    // A zero has no finite decoding, so it cannot go through check_shortest.
    if (v == 0) continue;
    check_shortest(v, declined);
    // A fatal assertion inside a helper returns from the helper alone, so the loop has to ask for
    // it and stop by itself.
    if (HasFatalFailure()) return;
  }
  std::printf("grisu shortest declined %zu of %zu random doubles (%.3f%%)\n", declined, n,
              100.0 * double(declined) / double(n));
  // Grisu3 proves well over 99% of its inputs; a collapse would mean a broken fast path.
  EXPECT_LT(declined * 100, n);
}

TEST(Flt2decShortest, SweepOfFloatsAgainstToChars) {
  // The default stride is odd, so the low bits change from one sample to the next; a step of 65536
  // would freeze the low 16 bits. It visits about 65,551 patterns, and running the offsets from 0
  // to stride - 1 would cover the whole 32-bit range.
  usize stride = env_or("TAVO_FLOAT_STRIDE", 65521), offset = env_or("TAVO_FLOAT_OFFSET", 0);
  usize n = 0, declined = 0;
  // The counter is 64 bits wide because the bound 2^32 does not fit in 32 bits; a narrower counter
  // would wrap and never reach it.
  for (std::uint64_t bits = offset; bits < (std::uint64_t(1) << 32); bits += stride) {
    float v = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(v) || v == 0) continue;
    ++n;
    check_shortest(v, declined);
    if (HasFatalFailure()) return;
  }
  std::printf("grisu shortest declined %zu of %zu floats (%.3f%%)\n", declined, n,
              100.0 * double(declined) / double(n));
  EXPECT_LT(declined * 100, n);
}

TEST(Flt2decShortest, BoundaryValues) {
  usize declined = 0;
  // 1e23 lies exactly halfway between two doubles, as 5^23 is odd and needs 54 bits. It reads back
  // as the lower one through ties to even, so printing it as 1e23 depends on the inclusive flag.
  // The literal 9007199254740993.0 is 2^53 + 1, which is no double and becomes 2^53.
  const double doubles[] = {std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            std::nextafter(std::numeric_limits<double>::min(), 0.0),
                            std::nextafter(std::numeric_limits<double>::max(), 0.0),
                            1.0,
                            0.1,
                            0.3,
                            1e23,
                            9007199254740993.0,
                            5e-324,
                            2.2250738585072011e-308,
                            1.7976931348623157e308};
  for (double v : doubles) check_shortest(v, declined);
  // Runs from the smallest subnormal, 2^-1074, to the largest finite power, 2^1023.
  for (int e = -1074; e < 1024; ++e) {
    double p = std::ldexp(1.0, e);
    check_shortest(p, declined); // powers of two: the narrow lower gap
    // The double below 2^-1074 is zero, which check_shortest does not accept.
    if (e > -1074) check_shortest(std::nextafter(p, 0.0), declined);
  }
  for (int e = -149; e < 128; ++e) check_shortest(std::ldexp(1.0f, e), declined);
  // n + 1/4 and n + 3/4 where the gap is 1/2: halfway between two shortest candidates.
  std::mt19937_64 rng(17);
  for (int i = 0; i < 2000; ++i) {
    // The shifted random number is below 2^50, so n lies in [2^50, 2^51), where a 53-bit
    // significand leaves two fractional bits and quarters are exact. The float case below does the
    // same in [2^21, 2^22) with 24 bits.
    double n = double((std::uint64_t(1) << 50) + (rng() >> 14));
    check_shortest(n + (i & 1 ? 0.25 : 0.75), declined);
    float nf = float((1u << 21) + static_cast<std::uint32_t>(rng() >> 43));
    check_shortest(nf + (i & 1 ? 0.25f : 0.75f), declined);
  }
  for (int k = -323; k <= 308; ++k) {
    // strtod gives the double nearest to the power of ten. The range starts at -323 because 1e-324
    // is less than half the smallest subnormal and would read as zero.
    double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    check_shortest(p, declined);
  }
}

// ---- Grisu against Dragon, exact mode ----------------------------------------------------------

TEST(Flt2decExact, GrisuAgreesWithDragon) {
  std::mt19937_64 rng(13);
  usize tries = 0, declined = 0;
  for (int i = 0; i < 30000; ++i) {
    double v = std::fabs(random_finite(rng));
    if (v == 0) continue;
    Decoded d = finite_of(v);
    // The length of the span is the number of digits requested. A quarter of the cases may ask for
    // up to 40 digits, more than the 17 that tell doubles apart, and the 64-byte buffers hold
    // either range.
    usize len = 1 + rng() % (i % 4 == 0 ? 40 : 20);
    // Limits both at and away from the digits: cut by length or by position.
    std::int16_t limit = i % 2 ? NO_LIMIT : static_cast<std::int16_t>(int(rng() % 700) - 350);
    char gbuf[64], dbuf[64];
    ++tries;
    std::optional<DigitsExp> g = grisu::format_exact_opt(d, std::span(gbuf, len), limit);
    Sci dr = sci(dragon::format_exact(d, std::span(dbuf, len), limit));
    // Declining is a permitted answer and leads to no comparison; what counts is that an answer,
    // once given, matches Dragon digit for digit.
    if (!g) {
      ++declined;
      continue;
    }
    ASSERT_EQ(sci(*g), dr) << v << " len " << len << " limit " << limit;
  }
  std::printf("grisu exact declined %zu of %zu (%.3f%%)\n", declined, tries,
              100.0 * double(declined) / double(tries));
  // The bound is looser than in the shortest tests: a 64-bit significand carries about 19 decimal
  // digits, so many of the longer requests are beyond what Grisu can prove.
  EXPECT_LT(declined * 2, tries);
}

TEST(Flt2decExact, ExpansionIntegerAndTheCombinedPathAgreeWithDragon) {
  std::mt19937_64 rng(16);
  usize applied = 0, integral = 0;
  for (int i = 0; i < 40000; ++i) {
    // Exponents around the expansion's range [-128, 128 - bits], and the edges of the format.
    double v;
    if (i % 8 == 0)
      v = std::fabs(random_finite(rng));
    else
      v = std::ldexp(double(rng() >> (11 + rng() % 53)), int(rng() % 300) - 200);
    // The scaled integers have 1 to 53 random bits and can be zero, as can the raw patterns; such
    // values have no finite decoding.
    if (v == 0 || !std::isfinite(v)) continue;
    Decoded d = finite_of(v);
    usize len = 1 + rng() % (i % 3 == 0 ? 200 : 45);
    std::int16_t limit = i % 2 ? NO_LIMIT : static_cast<std::int16_t>(int(rng() % 120) - 60);
    // A buffer for each producer, so that no result is overwritten before it is compared, and each
    // sized to exactly the number of digits requested.
    std::vector<char> ebuf(len), dbuf(len), cbuf(len), ibuf(len);
    Sci dr = sci(dragon::format_exact(d, dbuf, limit));
    if (std::optional<DigitsExp> e = expansion::format_exact_opt(d, ebuf, limit)) {
      ++applied;
      ASSERT_EQ(sci(*e), dr) << v << " len " << len << " limit " << limit;
    }
    if (std::optional<DigitsExp> e = integer::format_exact_opt(d, ibuf, limit)) {
      ++integral;
      ASSERT_EQ(sci(*e), dr) << v << " len " << len << " limit " << limit;
    }
    // The combined entry point returns digits for each input, including those that both special
    // paths declined above, so it is compared without a condition.
    ASSERT_EQ(sci(format_exact(d, cbuf, limit)), dr) << v << " len " << len << " limit " << limit;
  }
  // The special paths are compared only when they answer. Without these floors a path that always
  // declined would pass the test unnoticed.
  EXPECT_GT(applied, 20000u);
  EXPECT_GT(integral, 8000u) << integral;
  // Ordinary magnitudes and digit counts, where the integer path is meant to apply.
  usize ordinary = 0;
  for (int i = 0; i < 20000; ++i) {
    // A random fraction in [0, 1) times a power of ten from 10^-10 to 10^19, with cuts no further
    // than 27 places after the point.
    double v =
        double(rng() >> 11) / double(std::uint64_t(1) << 53) * std::pow(10.0, int(rng() % 30) - 10);
    if (v == 0) continue;
    Decoded d = finite_of(v);
    usize len = 1 + rng() % 40;
    std::int16_t limit = i % 2 ? NO_LIMIT : static_cast<std::int16_t>(-int(rng() % 28));
    std::vector<char> ibuf(len), dbuf(len);
    Sci dr = sci(dragon::format_exact(d, dbuf, limit));
    if (std::optional<DigitsExp> e = integer::format_exact_opt(d, ibuf, limit)) {
      ++ordinary;
      ASSERT_EQ(sci(*e), dr) << v << " len " << len << " limit " << limit;
    }
  }
  EXPECT_GT(ordinary, 15000u) << ordinary;
  // No room for a digit: declined, nothing read or written.
  EXPECT_EQ(integer::exact(finite_of(1.5).mant, finite_of(1.5).exp, 0, NO_LIMIT).len, 0u);
  // Carries into a new power of ten, with the buffer cut just before or at the nines (the
  // integer path declines those, and takes the cuts that do not carry).
  for (double v : {9.5, 99.5, 0.96, 9.999999999999999e22, 999999.9999999999, 0.00999755859375}) {
    // 99.5 cut to two digits rounds up to 100: the digits become "10" and the exponent goes from 2
    // to 3. Running the length from 1 to 19 places the cut before, inside and after the run of
    // nines.
    for (usize len = 1; len < 20; ++len) {
      for (int lim : {-3, -1, 0, 1, int(NO_LIMIT)}) {
        std::vector<char> ebuf(len), dbuf(len), ibuf(len);
        auto limit = static_cast<std::int16_t>(lim);
        Sci dr = sci(dragon::format_exact(finite_of(v), dbuf, limit));
        std::optional<DigitsExp> e = expansion::format_exact_opt(finite_of(v), ebuf, limit);
        // These values are within the expansion's reach, so it must answer at each cut, unlike the
        // integer path below.
        ASSERT_TRUE(e);
        EXPECT_EQ(sci(*e), dr) << v << " len " << len << " limit " << limit;
        if (std::optional<DigitsExp> i = integer::format_exact_opt(finite_of(v), ibuf, limit)) {
          EXPECT_EQ(sci(*i), dr) << v << " len " << len << " limit " << limit;
        }
      }
    }
  }
}

// ---- exact digits against glibc ----------------------------------------------------------------

// Ours and glibc's %.*e and %.*f agree on digits and exponent (glibc's digits are exact and
// ties go to even; its exponent is written "e+03").
void check_exact(double v, int precision) {
  // The precision is an argument placed before the value, as with glibc's ".*". parse_sci drops
  // the sign and evens out "e3" against "e+03"; the sign is checked through the fixed form, which
  // is compared as whole text.
  Sci ours = parse_sci(render("{:.*e}"_f, usize(precision), v));
  Sci theirs = parse_sci(glibc("%.*e", precision, v));
  ASSERT_EQ(ours, theirs) << v << " precision " << precision;
  std::string fixed = render("{:.*}"_f, usize(precision), v);
  std::string expected = glibc("%.*f", precision, v);
  if (v == 0 && expected[0] == '-') expected.erase(0, 1); // Display drops the sign of -0
  // A tie with no digit kept rounds up here; glibc rounds it to even (0).
  if (precision == 0 && std::fabs(v) == 0.5) expected = v < 0 ? "-1" : "1";
  ASSERT_EQ(fixed, expected) << v << " precision " << precision;
}

TEST(Flt2decExact, RandomValuesAgainstGlibc) {
  std::mt19937_64 rng(14);
  for (int i = 0; i < 1500; ++i) {
    double v = random_finite(rng);
    // One value in ten gets a precision of up to 1100, past the end of any exact expansion, where
    // the padding zeros are compared too.
    int p = i % 10 == 0 ? int(rng() % 1101) : int(rng() % 40);
    check_exact(v, p);
    if (HasFatalFailure()) return;
  }
  // Values of ordinary size, where the fixed form has few leading zeros.
  for (int i = 0; i < 3000; ++i) {
    double v = std::ldexp(double(rng() >> 11), int(rng() % 140) - 100);
    check_exact(v, int(rng() % 30));
    if (HasFatalFailure()) return;
  }
  for (int p : {0, 1, 17, 1100}) {
    check_exact(std::numeric_limits<double>::denorm_min(), p);
    check_exact(std::numeric_limits<double>::max(), p);
    check_exact(std::numeric_limits<double>::min(), p);
    check_exact(0.0, p);
    check_exact(-0.0, p);
  }
}

TEST(Flt2decExact, TiesAgainstGlibc) {
  // odd · 2^-j has exactly j fractional digits, the last a 5: cutting one digit earlier is a
  // tie in the fixed form; cutting before the last significant digit a tie in the exponent form.
  std::mt19937_64 rng(15);
  for (int i = 0; i < 2000; ++i) {
    int j = 1 + int(rng() % 70);
    // Setting the lowest bit makes m odd, so the fraction cannot be reduced and ends at exactly j
    // places. 3 · 2^-2 is 0.75; cut to one place it is a tie between 0.7 and 0.8 and goes to the
    // even 0.8.
    std::uint64_t m = (rng() >> (11 + rng() % 50)) | 1;
    double v = std::ldexp(double(m), -j);
    if (rng() & 1) v = -v;
    check_exact(v, j - 1);
    std::string all = glibc("%.*e", 1100, v);
    Sci s = parse_sci(all);
    usize sig = s.digits.find_last_not_of('0') + 1;
    // The exponent form keeps one digit more than its precision, so sig - 2 drops just the final
    // 5. For 0.375, sig is 3 and precision 1 turns 3.75e-1 into 3.8e-1. With a single significant
    // digit there is nothing to cut.
    if (sig >= 2) check_exact(v, int(sig) - 2);
    if (HasFatalFailure()) return;
  }
  for (double v : {0.5, 1.5, 2.5, -0.5, 0.125, 0.375, 1e23, 2.5e-1})
    for (int p = 0; p < 4; ++p) check_exact(v, p);
}

TEST(Flt2decExact, TheDigitCapCoversEveryExactExpansion) {
  // The longest expansion at each binary exponent has every significand bit set.
  for (std::uint64_t e = 0; e < 2047; ++e) {
    // Stops at exponent field 2046, because 2047 holds infinities and NaNs. Field 0 gives the
    // largest subnormal.
    double v = std::bit_cast<double>((e << 52) | ((std::uint64_t(1) << 52) - 1));
    Sci s = parse_sci(glibc("%.*e", 1100, v));
    usize significant = s.digits.find_last_not_of('0') + 1;
    // The estimate sees the decoded exponent alone, so it has to cover the worst significand at
    // that exponent. An estimate too small would cut real digits off and replace them by zeros.
    ASSERT_LE(significant, estimate_max_buf_len(finite_of(v).exp)) << v;
  }
  for (std::uint32_t e = 0; e < 255; ++e) {
    float v = std::bit_cast<float>((e << 23) | ((1u << 23) - 1));
    Sci s = parse_sci(glibc("%.*e", 1100, double(v)));
    usize significant = s.digits.find_last_not_of('0') + 1;
    // Decoded as a float, since the widened double would have another exponent and so another
    // estimate; the widening serves only to print the exact digits.
    ASSERT_LE(significant, estimate_max_buf_len(decode(v).full.finite.exp)) << v;
  }
}

// ---- rounding up -----------------------------------------------------------------------------

TEST(Flt2decRoundUp, CarriesAndNewDigits) {
  // The digits keep their length and an overflow is returned as one more digit: "99" becomes "10"
  // with '0', together 100, and the caller has to raise the exponent. Rounding up no digits at all
  // yields the digit '1'.
  struct Case {
    const char* in;
    const char* out;
    char carry; // 0: none
  } cases[] = {{"", "", '1'},       {"9", "1", '0'}, {"99", "10", '0'}, {"129", "130", 0},
               {"1299", "1300", 0}, {"0", "1", 0},   {"18", "19", 0}};
  for (const Case& c : cases) {
    std::string s = c.in;
    std::optional<char> r = round_up(std::span(s.data(), s.size()));
    EXPECT_EQ(s, c.out) << c.in;
    EXPECT_EQ(r.value_or(0), c.carry) << c.in;
  }
}

// ---- layouts ---------------------------------------------------------------------------------

std::string show(std::span<const Part> parts) {
  // Writes the parts in a notation that keeps their borders visible, so that layouts giving the
  // same text still compare as different: an empty copy shows as "[]" and an empty run of zeros as
  // "Z(0)".
  std::string s;
  for (const Part& p : parts) {
    switch (p.kind()) {
    case Part::Kind::Zero: s += "Z(" + std::to_string(p.count()) + ")"; break;
    case Part::Kind::Num: s += "N(" + std::to_string(p.value()) + ")"; break;
    case Part::Kind::Copy: s += "[" + std::string(p.bytes(), p.count()) + "]"; break;
    }
  }
  return s;
}

// Checks that len() predicts exactly what write() produces; callers size their buffers by it.
std::string flatten(const Formatted& f) {
  std::string s(f.len(), '?');
  EXPECT_EQ(f.write(std::span(s.data(), s.size())), s.size());
  return s;
}

TEST(Flt2decLayout, DecimalParts) {
  // The three layouts depend on where exp puts the point: before the digits, inside them or after
  // them. frac is a minimum that adds zeros and cuts nothing: "123" with exp -2 is 0.00123, and
  // frac 8 adds three zeros to the five places already there.
  struct Case {
    const char* digits;
    int exp;
    usize frac;
    const char* parts;
  } cases[] = {
      {"123", -2, 0, "[0.]Z(2)[123]"},   {"123", -2, 8, "[0.]Z(2)[123]Z(3)"},
      {"123", -2, 5, "[0.]Z(2)[123]"},   {"123", 0, 0, "[0.]Z(0)[123]"},
      {"123", 1, 0, "[1][.][23]"},       {"123", 2, 4, "[12][.][3]Z(3)"},
      {"123", 3, 0, "[123]Z(0)"},        {"123", 5, 0, "[123]Z(2)"},
      {"123", 5, 2, "[123]Z(2)[.]Z(2)"}, {"5", -323, 0, "[0.]Z(323)[5]"},
      {"1", 1, 1, "[1]Z(0)[.]Z(1)"},
  };
  for (const Case& c : cases) {
    // Filled with a run of nine zeros, which no expected layout contains, so a part returned
    // without having been set shows up as Z(9).
    Part parts[4] = {Part::zero(9), Part::zero(9), Part::zero(9), Part::zero(9)};
    auto out = digits_to_dec_str(std::span(c.digits, std::strlen(c.digits)),
                                 static_cast<std::int16_t>(c.exp), c.frac, parts);
    EXPECT_EQ(show(out), c.parts) << c.digits << " " << c.exp << " " << c.frac;
  }
}

TEST(Flt2decLayout, ExponentialParts) {
  // min counts the digits including the one before the point: "1" with min 3 gives 1.00. The
  // printed exponent is exp - 1, with a minus sign joined to the letter and the number holding the
  // magnitude: exp -6 prints as e-7.
  struct Case {
    const char* digits;
    int exp;
    usize min;
    bool upper;
    const char* parts;
  } cases[] = {
      {"1", 1, 0, false, "[1][e]N(0)"},
      {"1", 1, 3, false, "[1][.][]Z(2)[e]N(0)"},
      {"12345", 4, 0, false, "[1][.][2345][e]N(3)"},
      {"12345", 4, 0, true, "[1][.][2345][E]N(3)"},
      {"12", -6, 5, false, "[1][.][2]Z(3)[e-]N(7)"},
      {"5", -323, 0, true, "[5][E-]N(324)"},
      {"12", 0, 2, false, "[1][.][2][e-]N(1)"},
  };
  for (const Case& c : cases) {
    Part parts[6] = {Part::zero(9), Part::zero(9), Part::zero(9),
                     Part::zero(9), Part::zero(9), Part::zero(9)};
    auto out = digits_to_exp_str(std::span(c.digits, std::strlen(c.digits)),
                                 static_cast<std::int16_t>(c.exp), c.min, c.upper, parts);
    EXPECT_EQ(show(out), c.parts) << c.digits << " " << c.exp << " " << c.min;
  }
}

TEST(Flt2decLayout, ProducersOfSpecialValues) {
  char buf[1024];
  Part p[6] = {Part::zero(9), Part::zero(9), Part::zero(9),
               Part::zero(9), Part::zero(9), Part::zero(9)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The producers lay out their results in the shared buf and p, so each must be turned into text
  // before the next call.
  auto text = [](const Formatted& f) { return std::string(f.sign.view()) + show(f.parts); };
  EXPECT_EQ(text(to_shortest_str(nan, Sign::MinusPlusRaw, 3, buf, p)), "[NaN]");
  EXPECT_EQ(text(to_shortest_str(-inf, Sign::Minus, 3, buf, p)), "-[inf]");
  EXPECT_EQ(text(to_shortest_str(0.0, Sign::Minus, 3, buf, p)), "[0.]Z(3)");
  EXPECT_EQ(text(to_shortest_str(0.0, Sign::Minus, 0, buf, p)), "[0]");
  EXPECT_EQ(text(to_shortest_exp_str(0.0, Sign::Minus, 0, 1, false, buf, p)), "[0]");
  // Zero counts as exponent 0. The bounds 0 and 1 in the line above take it in and give the
  // decimal form; the bounds 1 and 2 leave it out and give the exponential one.
  EXPECT_EQ(text(to_shortest_exp_str(0.0, Sign::Minus, 1, 2, true, buf, p)), "[0E0]");
  EXPECT_EQ(text(to_shortest_exp_str(-inf, Sign::MinusPlus, 0, 0, false, buf, p)), "-[inf]");
  // Decimal inside the bounds (on the exponent of d.ddd · 10^x), exponential outside.
  EXPECT_EQ(text(to_shortest_exp_str(1234.5, Sign::Minus, -4, 4, false, buf, p)), "[1234][.][5]");
  // The upper bound is exclusive: 12345.5 has exponent 4 and turns exponential, while 1234.5 with
  // exponent 3 stays decimal. The lower bound is inclusive, so 0.0001 at -4 is still decimal and
  // 0.00001 at -5 is not.
  EXPECT_EQ(text(to_shortest_exp_str(12345.5, Sign::Minus, -4, 4, false, buf, p)),
            "[1][.][23455][e]N(4)");
  EXPECT_EQ(text(to_shortest_exp_str(0.0001, Sign::Minus, -4, 4, false, buf, p)), "[0.]Z(3)[1]");
  EXPECT_EQ(text(to_shortest_exp_str(0.00001, Sign::Minus, -4, 4, false, buf, p)), "[1][e-]N(5)");
  EXPECT_EQ(text(to_exact_exp_str(0.0, Sign::MinusPlus, 3, true, buf, p)), "+[0.]Z(2)[E0]");
  EXPECT_EQ(text(to_exact_exp_str(-0.0, Sign::MinusRaw, 1, false, buf, p)), "-[0e0]");
  EXPECT_EQ(text(to_exact_fixed_str(nan, Sign::MinusPlus, 2, buf, p)), "[NaN]");
  EXPECT_EQ(text(to_exact_fixed_str(0.0, Sign::Minus, 2, buf, p)), "[0.]Z(2)");
  // Nothing survives rounding: a zero that keeps the value's sign.
  EXPECT_EQ(text(to_exact_fixed_str(-1e-10, Sign::Minus, 3, buf, p)), "-[0.]Z(3)");
  EXPECT_EQ(text(to_exact_fixed_str(0.4, Sign::Minus, 0, buf, p)), "[0]");
  EXPECT_EQ(text(to_exact_fixed_str(0.5, Sign::Minus, 0, buf, p)), "[1]Z(0)");
  // A precision beyond the 16-bit range: digits up to the cap, then one run of zeros.
  Formatted f = to_exact_fixed_str(0.5, Sign::Minus, 100000, buf, p);
  // One real digit and 99999 zeros make up the 100000 places. The four parts show that the padding
  // is a single count and needs no buffer space.
  EXPECT_EQ(flatten(f), "0.5" + std::string(99999, '0'));
  EXPECT_EQ(f.parts.size(), 4u);
  f = to_exact_exp_str(1.5f, Sign::Minus, 100000, false, buf, p);
  EXPECT_EQ(flatten(f), "1.5" + std::string(99998, '0') + "e0");
  EXPECT_EQ(f.parts.size(), 6u);
}

TEST(Flt2decSign, EveryModeAndKind) {
  const FullDecoded kinds[] = {FullDecoded::nan(), FullDecoded::infinite(), FullDecoded::zero(),
                               decode(1.0).full};
  // The plain modes treat -0 as an unsigned zero, while the raw ones follow its sign bit: with
  // MinusPlus it shows "+", with MinusPlusRaw "-". A NaN gets no sign in any mode.
  const Sign modes[] = {Sign::Minus, Sign::MinusRaw, Sign::MinusPlus, Sign::MinusPlusRaw};
  // [kind][mode][negative]
  const char* expected[4][4][2] = {
      {{"", ""}, {"", ""}, {"", ""}, {"", ""}},
      {{"", "-"}, {"", "-"}, {"+", "-"}, {"+", "-"}},
      {{"", ""}, {"", "-"}, {"+", "+"}, {"+", "-"}},
      {{"", "-"}, {"", "-"}, {"+", "-"}, {"+", "-"}},
  };
  for (int k = 0; k < 4; ++k)
    for (int m = 0; m < 4; ++m)
      for (int neg = 0; neg < 2; ++neg)
        EXPECT_EQ(determine_sign(modes[m], kinds[k], neg).view(), expected[k][m][neg])
            << k << " " << m << " " << neg;
  EXPECT_EQ(render("{:?} {:?} {:?} {:?}"_f, Sign::Minus, Sign::MinusRaw, Sign::MinusPlus,
                   Sign::MinusPlusRaw),
            "Minus MinusRaw MinusPlus MinusPlusRaw");
}

// ---- assertions ------------------------------------------------------------------------------

TEST(Flt2decAssert, EveryMessage) {
  // The rows hold plain function pointers, so their lambdas cannot capture; static storage lets
  // them use these objects without it.
  static char buf[1024];
  static Part p[6] = {Part::zero(0), Part::zero(0), Part::zero(0),
                      Part::zero(0), Part::zero(0), Part::zero(0)};
  static const Decoded ok = finite_of(1.0);
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {[] { to_shortest_str(1.0, Sign::Minus, 0, buf, std::span(p, 3)); },
       "assertion failed: parts.len() >= 4"},
      {[] { to_exact_fixed_str(1.0, Sign::Minus, 0, buf, std::span(p, 3)); },
       "assertion failed: parts.len() >= 4"},
      {[] { to_shortest_exp_str(1.0, Sign::Minus, 0, 0, false, buf, std::span(p, 5)); },
       "assertion failed: parts.len() >= 6"},
      {[] { to_exact_exp_str(1.0, Sign::Minus, 1, false, buf, std::span(p, 5)); },
       "assertion failed: parts.len() >= 6"},
      {[] { to_shortest_str(1.0, Sign::Minus, 0, std::span(buf, 16), p); },
       "assertion failed: buf.len() >= MAX_SIG_DIGITS"},
      {[] { to_shortest_exp_str(1.0, Sign::Minus, 0, 0, false, std::span(buf, 16), p); },
       "assertion failed: buf.len() >= MAX_SIG_DIGITS"},
      {[] { to_shortest_exp_str(1.0, Sign::Minus, 1, 0, false, buf, p); },
       "assertion failed: dec_bounds.0 <= dec_bounds.1"},
      {[] { to_exact_exp_str(1.0, Sign::Minus, 0, false, buf, p); },
       "assertion failed: ndigits > 0"},
      {[] { to_exact_exp_str(1e300, Sign::Minus, 400, false, std::span(buf, 300), p); },
       "assertion failed: buf.len() >= ndigits || buf.len() >= maxlen"},
      {[] { to_exact_fixed_str(1e-300, Sign::Minus, 3, std::span(buf, 300), p); },
       "assertion failed: buf.len() >= maxlen"},
      {[] { digits_to_dec_str(std::span(buf, 0), 1, 0, p); }, "assertion failed: !buf.is_empty()"},
      {[] { digits_to_exp_str(std::span("01", 2), 1, 0, false, p); },
       "assertion failed: buf[0] > b'0'"},
      {[] {
         // The leading fields are mant, minus and plus, followed by the exponent and the inclusive
         // flag. Each row breaks the requirement it names and satisfies those tested before it,
         // otherwise an earlier message would appear.
         grisu::format_shortest_opt({0, 1, 1, 0, true}, buf);
       },
       "assertion failed: d.mant > 0"},
      {[] {
         grisu::format_shortest_opt({4, 0, 1, 0, true}, buf);
       },
       "assertion failed: d.minus > 0"},
      {[] {
         grisu::format_shortest_opt({4, 1, 0, 0, true}, buf);
       },
       "assertion failed: d.plus > 0"},
      {[] {
         // 2^64 - 1 plus 1 wraps to 0, which would pass the later bound of 2^61, so the overflow
         // needs a test of its own.
         grisu::format_shortest_opt({~std::uint64_t(0), 1, 1, 0, true}, buf);
       },
       "assertion failed: d.mant.checked_add(d.plus).is_some()"},
      {[] {
         grisu::format_shortest_opt({4, 5, 1, 0, true}, buf);
       },
       "assertion failed: d.mant.checked_sub(d.minus).is_some()"},
      {[] {
         grisu::format_shortest_opt({std::uint64_t(1) << 61, 1, 1, 0, true}, buf);
       },
       "assertion failed: d.mant + d.plus < (1 << 61)"},
      {[] {
         grisu::format_exact_opt({0, 1, 1, 0, true}, buf, 0);
       },
       "assertion failed: d.mant > 0"},
      {[] { grisu::format_exact_opt(ok, std::span(buf, 0), 0); },
       "assertion failed: !buf.is_empty()"},
      {[] {
         dragon::format_shortest({4, 0, 1, 0, true}, buf);
       },
       "assertion failed: d.minus > 0"},
      {[] { dragon::format_exact(ok, std::span(buf, 0), 0); }, "assertion failed: !buf.is_empty()"},
  };
  // Each closure must panic, and the text is compared whole, so a changed condition or a changed
  // order of the checks shows up here.
  for (const Case& c : cases) EXPECT_EQ(expect_panic(c.run).message, c.message);
}

} // namespace
