// The pieces of the float parser: the grammar (extract_sign, parse_decimal, parse_exp), the
// big-integer tools against 128-bit arithmetic and long double (strtold rounds to a 64-bit
// significand, as big_to_fp and the table do), the tables, the raw-float operations, and each
// step of the conversion on its own against strtod: the fast path, the 128-bit product (and
// how rarely it is in doubt), and both exact comparisons, each against the other.
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "core/num/dec2flt/algorithm.hpp"
#include "core/num/dec2flt/num.hpp"
#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using namespace tavo::num::dec2flt;
using tavo::num::bignum::Big32x40;
using tavo::num::diy_float::Fp;
namespace dnum = tavo::num::dec2flt::num;
using parse::Decimal;
using parse::ParseResult;
using parse::Sign;
using test::expect_panic;
using test::render;

std::string str(Str s) {
  return std::string(s.view());
}

// ---- grammar -----------------------------------------------------------------------------------

TEST(Dec2FltGrammarTest, ExtractSign) {
  auto [s1, r1] = parse::extract_sign("+1.5");
  EXPECT_EQ(s1, Sign::Positive);
  EXPECT_EQ(str(r1), "1.5");
  auto [s2, r2] = parse::extract_sign("-x");
  EXPECT_EQ(s2, Sign::Negative);
  EXPECT_EQ(str(r2), "x");
  auto [s3, r3] = parse::extract_sign("7");
  EXPECT_EQ(s3, Sign::Positive);
  EXPECT_EQ(str(r3), "7");
  auto [s4, r4] = parse::extract_sign("-");
  EXPECT_EQ(s4, Sign::Negative);
  EXPECT_EQ(str(r4), "");
  EXPECT_EQ(render("{:?} {:?}"_f, s1, s2), "Positive Negative");
  int line = 0;
  auto p = expect_panic([&] {
    line = __LINE__ + 1;
    (void)parse::extract_sign("");
  });
  EXPECT_EQ(p.message, "index out of bounds: the len is 0 but the index is 0");
  EXPECT_EQ(p.line, std::uint32_t(line));
}

TEST(Dec2FltGrammarTest, ParseDecimal) {
  struct Row {
    const char* text;
    const char* result;
  };
  const Row rows[] = {
      {"1.5e10", R"(Valid(Decimal { integral: "1", fractional: "5", exp: 10 }))"},
      {"1e", "Invalid"},
      {"e5", "Invalid"},
      {".", "Invalid"},
      {"", "Invalid"},
      {"5.", R"(Valid(Decimal { integral: "5", fractional: "", exp: 0 }))"},
      {".5", R"(Valid(Decimal { integral: "", fractional: "5", exp: 0 }))"},
      {"1e+", "Invalid"},
      {"1e-", "Invalid"},
      {"1e000000000000000000001", R"(Valid(Decimal { integral: "1", fractional: "", exp: 1 }))"},
      {"1e100000000000000000", "ShortcutToInf"},
      {"1e-100000000000000000", "ShortcutToZero"},
      {"1e99999999999999999",
       R"(Valid(Decimal { integral: "1", fractional: "", exp: 99999999999999999 }))"},
      {"1e-099999999999999999",
       R"(Valid(Decimal { integral: "1", fractional: "", exp: -99999999999999999 }))"},
      {"1.5x", "Invalid"},
      {"1x", "Invalid"},
      {"1.5e5x", "Invalid"},
      {"1e5.5", "Invalid"},
      {".e5", "Invalid"},
      {"5.e-3", R"(Valid(Decimal { integral: "5", fractional: "", exp: -3 }))"},
      {"007.0100E+02", R"(Valid(Decimal { integral: "007", fractional: "0100", exp: 2 }))"},
      {"123456789012345678901234567890.5",
       R"(Valid(Decimal { integral: "123456789012345678901234567890", fractional: "5", exp: 0 }))"},
      {"12345678:", "Invalid"},
      {"1234567/", "Invalid"},
      {"-1", "Invalid"}, // the sign is taken off before
      {"inf", "Invalid"},
      // A zero significand with a huge exponent is zero, never infinity.
      {"0e100000000000000000", "ShortcutToZero"},
      {"000.000e+100000000000000000", "ShortcutToZero"},
      {".0e100000000000000000", "ShortcutToZero"},
      {"0.001e100000000000000000", "ShortcutToInf"},
      {"0e1000000000000000000000x", "Invalid"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(render("{:?}"_f, parse::parse_decimal(r.text)), r.result) << r.text;
  // parse_exp on its own: the parts are passed through.
  EXPECT_EQ(render("{:?}"_f, parse::parse_exp("12", "34", "-7")),
            R"(Valid(Decimal { integral: "12", fractional: "34", exp: -7 }))");
  EXPECT_EQ(render("{:?}"_f, parse::parse_exp("1", "", "")), "Invalid");
  EXPECT_EQ(render("{:?}"_f, parse::parse_exp("1", "", "+")), "Invalid");
  EXPECT_EQ(render("{:?}"_f, parse::parse_exp("1", "", "1 ")), "Invalid");
  EXPECT_EQ(render("{:?}"_f, parse::parse_exp("0", "", "000000000000000000000000000000000001")),
            R"(Valid(Decimal { integral: "0", fractional: "", exp: 1 }))");
}

// ---- big-integer tools -------------------------------------------------------------------------

Big32x40 from_u128(u128 v) {
  Big32x40 b = Big32x40::from_u64(static_cast<std::uint64_t>(v >> 64));
  b.mul_pow2(64);
  return b.add(Big32x40::from_u64(static_cast<std::uint64_t>(v)));
}

Big32x40 random_big(std::mt19937_64& rng, usize max_bits) {
  usize bits = 1 + rng() % max_bits;
  Big32x40 b;
  for (usize i = 0; i * 32 < bits; ++i) b.base[i] = static_cast<std::uint32_t>(rng());
  usize top = (bits - 1) / 32;
  if (bits % 32) b.base[top] &= (std::uint32_t(1) << (bits % 32)) - 1;
  b.base[top] |= std::uint32_t(1) << ((bits - 1) % 32);
  b.size = top + 1;
  return b;
}

std::string decimal(Big32x40 b) {
  if (b.is_zero()) return "0";
  std::string s;
  while (!b.is_zero()) {
    std::uint32_t r = b.div_rem_small(10);
    s.insert(s.begin(), static_cast<char>('0' + r));
  }
  return s;
}

// The extended float nearest to the decimal, by strtold (64-bit significand, ties to even).
Fp nearest_fp(const std::string& dec) {
  long double v = std::strtold(dec.c_str(), nullptr);
  int e;
  long double m = std::frexp(v, &e);
  return Fp{static_cast<std::uint64_t>(std::ldexp(m, 64)), static_cast<std::int16_t>(e - 64)};
}

TEST(Dec2FltToolsTest, DigitsToBigAndToU64) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    u128 v = (u128(rng()) << 64 | rng()) >> (rng() % 128);
    std::string s;
    u128 t = v;
    do s.insert(s.begin(), static_cast<char>('0' + t % 10));
    while (t /= 10);
    usize cut = rng() % (s.size() + 1);
    Big32x40 b = dnum::digits_to_big(Str(std::string_view(s).substr(0, cut)),
                                     Str(std::string_view(s).substr(cut)));
    EXPECT_EQ(b, from_u128(v)) << s;
    if (v >> 63 == 0) {
      EXPECT_EQ(dnum::to_u64(b), static_cast<std::uint64_t>(v));
    }
  }
  EXPECT_TRUE(dnum::digits_to_big("", "").is_zero());
  EXPECT_TRUE(dnum::digits_to_big("000", "00").is_zero());
  // 800 digits: multiplying back by 10^k and dividing recovers the digits.
  std::string digits;
  for (int i = 0; i < 380; ++i) digits += static_cast<char>('0' + rng() % 10);
  digits[0] = '7';
  EXPECT_EQ(decimal(dnum::digits_to_big(Str(std::string_view(digits).substr(0, 100)),
                                        Str(std::string_view(digits).substr(100)))),
            digits);
  EXPECT_EQ(dnum::to_u64(Big32x40::from_u64((std::uint64_t(1) << 63) - 1)),
            (std::uint64_t(1) << 63) - 1);
  auto p = expect_panic([] { (void)dnum::to_u64(Big32x40::from_u64(std::uint64_t(1) << 63)); });
  EXPECT_EQ(p.message, "assertion failed: x.bit_length() < 64");
}

TEST(Dec2FltToolsTest, GetBits) {
  std::mt19937_64 rng(6);
  for (int i = 0; i < 5000; ++i) {
    u128 v = u128(rng()) << 64 | rng();
    usize start = rng() % 129;
    usize end = start + rng() % 65;
    if (end > 128) end = 128;
    u128 want = (start >= 128 ? 0 : v >> start);
    if (end - start < 128) want &= (u128(1) << (end - start)) - 1;
    EXPECT_EQ(dnum::get_bits(from_u128(v), start, end), static_cast<std::uint64_t>(want))
        << start << ".." << end;
  }
  // Wide values: the bits one by one, highest first.
  for (int i = 0; i < 500; ++i) {
    Big32x40 b = random_big(rng, 1280);
    usize start = rng() % 1217, end = start + rng() % 65;
    std::uint64_t want = 0;
    for (usize j = end; j-- > start;) want = want << 1 | b.get_bit(j);
    EXPECT_EQ(dnum::get_bits(b, start, end), want);
  }
  auto p = expect_panic([] { (void)dnum::get_bits(Big32x40::from_small(1), 0, 65); });
  EXPECT_EQ(p.message, "assertion failed: end - start <= 64");
  p = expect_panic([] { (void)dnum::get_bits(Big32x40::from_small(1), 5, 4); });
  EXPECT_EQ(p.message, "assertion failed: end - start <= 64");
  p = expect_panic([] { (void)dnum::get_bits(Big32x40::from_small(1), 1250, 1281); });
  EXPECT_EQ(p.message, "index out of bounds: the len is 40 but the index is 40");
}

TEST(Dec2FltToolsTest, CompareWithHalfUlp) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    u128 v = (u128(rng()) << 64 | rng()) >> (rng() % 128);
    usize place = rng() % 129;
    std::strong_ordering want = std::strong_ordering::less;
    if (place > 0) {
      u128 below = place >= 128 ? v : v & ((u128(1) << place) - 1);
      u128 half = u128(1) << (place - 1);
      want = below <=> half;
    }
    EXPECT_EQ(dnum::compare_with_half_ulp(from_u128(v), place), want) << place;
  }
  EXPECT_EQ(dnum::compare_with_half_ulp(Big32x40::from_small(0), 0), std::strong_ordering::less);
  EXPECT_EQ(dnum::compare_with_half_ulp(Big32x40::from_small(1), 0), std::strong_ordering::less);
  EXPECT_EQ(dnum::compare_with_half_ulp(Big32x40::from_small(1), 1), std::strong_ordering::equal);
  EXPECT_EQ(dnum::compare_with_half_ulp(Big32x40::from_small(3), 1),
            std::strong_ordering::equal); // only bits below place count
  EXPECT_EQ(dnum::compare_with_half_ulp(Big32x40::from_small(3), 2), std::strong_ordering::greater);
}

TEST(Dec2FltToolsTest, BigToFp) {
  auto pow2 = [](usize k) {
    Big32x40 b = Big32x40::from_small(1);
    return b.mul_pow2(k);
  };
  struct Row {
    usize k;
    std::uint32_t add;
    std::uint32_t want_add; // the result is 2^k + want_add
  };
  // The four cases of the rounding rule, at 65 and 67 bits.
  const Row rows[] = {{64, 1, 0}, {64, 3, 4}, {66, 3, 0}, {66, 5, 8}, {66, 6, 8}, {66, 2, 0}};
  for (const auto& r : rows) {
    Big32x40 v = pow2(r.k);
    v.add_small(r.add);
    Big32x40 want = pow2(r.k);
    want.add_small(r.want_add);
    Fp got = rawfp::big_to_fp(v);
    Big32x40 back = Big32x40::from_u64(got.f);
    back.mul_pow2(static_cast<usize>(got.e));
    EXPECT_EQ(back, want) << r.k << " + " << r.add;
    EXPECT_EQ(got.f >> 63, 1u);
  }
  // All ones beyond 64 bits round up into the next power of two.
  Big32x40 ones = pow2(70);
  ones.sub(Big32x40::from_small(1));
  EXPECT_EQ(rawfp::big_to_fp(ones), (Fp{std::uint64_t(1) << 63, 7}));
  // Small values are exact and normalised.
  EXPECT_EQ(rawfp::big_to_fp(Big32x40::from_small(1)), (Fp{std::uint64_t(1) << 63, -63}));
  std::mt19937_64 rng(8);
  for (int i = 0; i < 3000; ++i) {
    Big32x40 v = random_big(rng, i % 2 ? 1280 : 130);
    // Dropped bits often exactly half or zero, so the ties are tried.
    if (i % 3 == 0 && v.bit_length() > 66) {
      usize start = v.bit_length() - 64;
      for (usize j = 0; j + 1 < start; ++j) v.base[j / 32] &= ~(std::uint32_t(1) << (j % 32));
      if (i % 2) v.base[(start - 1) / 32] |= std::uint32_t(1) << ((start - 1) % 32);
    }
    EXPECT_EQ(rawfp::big_to_fp(v), nearest_fp(decimal(v))) << decimal(v);
  }
  auto p = expect_panic([] { (void)rawfp::big_to_fp(Big32x40::from_small(0)); });
  EXPECT_EQ(p.message, "big_to_fp: unexpectedly, input is zero");
}

TEST(Dec2FltToolsTest, MakeRatio) {
  // Each sign case with its formula, on x = 3, y = 7.
  struct Row {
    std::int16_t e, k;
    u128 x, y;
  };
  const Row rows[] = {
      {2, 3, 3 * 25 * 1, 7 * 2},    // e, k >= 0: x·5^2·2^(2-2), y·2^(3-2)
      {3, 2, 3 * 125 * 2, 7 * 1},   // x·5^3·2^(3-2), y·2^(2-2)
      {2, -3, 3 * 25 * 32, 7},      // k < 0: x·5^2·2^(2+3)
      {-2, 3, 3, 7 * 25 * 32},      // e < 0: y·5^2·2^(3+2)
      {-2, -3, 3 * 2, 7 * 25 * 1},  // x·2^(3-2), y·5^2·2^(2-2)
      {-3, -2, 3 * 1, 7 * 125 * 2}, // x·2^(2-2), y·5^3·2^(3-2)
      {0, 0, 3, 7},
  };
  for (const auto& r : rows) {
    Big32x40 x = Big32x40::from_small(3), y = Big32x40::from_small(7);
    algorithm::make_ratio(x, y, r.e, r.k);
    EXPECT_EQ(x, from_u128(r.x)) << r.e << " " << r.k;
    EXPECT_EQ(y, from_u128(r.y)) << r.e << " " << r.k;
  }
  // Large exponents: x / y · 2^k / 10^e is unchanged, by cross-multiplication.
  std::mt19937_64 rng(9);
  for (int i = 0; i < 300; ++i) {
    auto e = static_cast<std::int16_t>(static_cast<int>(rng() % 300) - 150);
    auto k = static_cast<std::int16_t>(static_cast<int>(rng() % 600) - 300);
    std::uint64_t x0 = rng() | 1, y0 = rng() | 1;
    Big32x40 x = Big32x40::from_u64(x0), y = Big32x40::from_u64(y0);
    algorithm::make_ratio(x, y, e, k);
    // x / y == x0 · 10^e / (y0 · 2^k)  <=>  x · y0 · 2^k · 10^-e == y · x0 (signs moved).
    Big32x40 lhs = x, rhs = y;
    lhs.mul_digits(Big32x40::from_u64(y0));
    rhs.mul_digits(Big32x40::from_u64(x0));
    if (k > 0)
      lhs.mul_pow2(usize(k));
    else
      rhs.mul_pow2(usize(-k));
    if (e < 0)
      lhs.mul_pow5(usize(-e)).mul_pow2(usize(-e));
    else
      rhs.mul_pow5(usize(e)).mul_pow2(usize(e));
    EXPECT_EQ(lhs, rhs) << e << " " << k;
  }
}

TEST(Dec2FltToolsTest, BoundIntermediateDigits) {
  EXPECT_EQ(algorithm::bound_intermediate_digits(Decimal{"12", "345", 0}, 10), 15u);
  EXPECT_EQ(algorithm::bound_intermediate_digits(Decimal{"12", "345", 0}, 0), 5u);
  EXPECT_EQ(algorithm::bound_intermediate_digits(Decimal{"", "1", 0}, -3), 21u);
  EXPECT_EQ(algorithm::bound_intermediate_digits(Decimal{"1", "", 0}, -400), 418u);
}

// ---- tables ------------------------------------------------------------------------------------

TEST(Dec2FltTableTest, PowerOfTenAgainstStrtold) {
  for (int e = table::MIN_E; e <= table::MAX_E; ++e) {
    std::string s = "1e" + std::to_string(e);
    EXPECT_EQ(algorithm::power_of_ten(static_cast<std::int16_t>(e)), nearest_fp(s)) << s;
  }
  auto p = expect_panic([] { (void)algorithm::power_of_ten(-306); });
  EXPECT_EQ(p.message, "assertion failed: e >= table::MIN_E");
  int line = 0;
  p = expect_panic([&] {
    line = __LINE__ + 1;
    (void)algorithm::power_of_ten(306);
  });
  EXPECT_EQ(p.message, "index out of bounds: the len is 611 but the index is 611");
  EXPECT_EQ(p.line, std::uint32_t(line));
}

TEST(Dec2FltTableTest, PowersOfFiveAgreeWithPowersOfTen) {
  // 5^q and 10^q share their significand: the 128-bit one rounded to 64 bits is the other, and
  // the exponent formula matches the table's exponents.
  for (int q = table::MIN_E; q <= table::MAX_E; ++q) {
    const std::uint64_t* t = table::POW5_128[q - table::POW5_MIN_Q];
    EXPECT_EQ(t[0] >> 63, 1u);
    std::uint64_t rounded = t[0] + (t[1] >> 63); // no tie: 10^q is never that close
    EXPECT_EQ(rounded, table::POWERS_F[q - table::MIN_E]) << q;
    EXPECT_EQ((q * 217706) >> 16, table::POWERS_E[q - table::MIN_E] + 63) << q;
  }
  // The exact powers of five below 2^128 are stored whole.
  u128 p = 1;
  for (int q = 0; q <= 55; ++q, p *= 5) {
    const std::uint64_t* t = table::POW5_128[q - table::POW5_MIN_Q];
    u128 m = u128(t[0]) << 64 | t[1];
    EXPECT_EQ(m >> __builtin_ctzll(t[1] ? t[1] : t[0]) >> (t[1] ? 0 : 64), p >> __builtin_ctzll(p))
        << q;
  }
}

// ---- raw floats --------------------------------------------------------------------------------

template <class F>
using RF = rawfp::RawFloat<F>;

TEST(Dec2FltRawFloatTest, ShortFastPow10) {
  for (usize i = 0; i <= 22; ++i)
    EXPECT_EQ(RF<double>::short_fast_pow10(i),
              std::strtod(("1e" + std::to_string(i)).c_str(), nullptr));
  for (usize i = 0; i <= 10; ++i)
    EXPECT_EQ(RF<float>::short_fast_pow10(i),
              std::strtof(("1e" + std::to_string(i)).c_str(), nullptr));
  auto p = expect_panic([] { (void)RF<double>::short_fast_pow10(23); });
  EXPECT_EQ(p.message, "index out of bounds: the len is 23 but the index is 23");
  p = expect_panic([] { (void)RF<float>::short_fast_pow10(11); });
  EXPECT_EQ(p.message, "index out of bounds: the len is 11 but the index is 11");
}

template <class F, class B>
void check_decode(F x, int sig_bits) {
  auto d = RF<F>::integer_decode(x);
  EXPECT_EQ(std::ldexp(static_cast<long double>(d.mantissa), d.exponent) * d.sign,
            static_cast<long double>(x));
  EXPECT_EQ(d.sign, std::signbit(x) ? -1 : 1);
  B b;
  std::memcpy(&b, &x, sizeof b);
  EXPECT_EQ(RF<F>::to_bits(x), b);
  EXPECT_EQ(RF<F>::to_bits(RF<F>::from_bits(b)), b);
  int c = std::fpclassify(x);
  auto k = RF<F>::classify(x);
  EXPECT_EQ(k == rawfp::FpCategory::Nan, c == FP_NAN);
  EXPECT_EQ(k == rawfp::FpCategory::Infinite, c == FP_INFINITE);
  EXPECT_EQ(k == rawfp::FpCategory::Zero, c == FP_ZERO);
  EXPECT_EQ(k == rawfp::FpCategory::Subnormal, c == FP_SUBNORMAL);
  EXPECT_EQ(k == rawfp::FpCategory::Normal, c == FP_NORMAL);
  if (c == FP_NORMAL) {
    EXPECT_EQ(d.mantissa >> sig_bits, 1u);
  } else {
    EXPECT_EQ(d.mantissa, (std::uint64_t(b) & ((std::uint64_t(1) << sig_bits) - 1)) << 1);
  }
  EXPECT_EQ(RF<F>::unpack(x), (rawfp::Unpacked{d.mantissa, d.exponent}));
}

TEST(Dec2FltRawFloatTest, DecodeClassifyBits) {
  std::mt19937_64 rng(10);
  for (int i = 0; i < 5000; ++i) {
    double x;
    std::uint64_t b = rng() >> (i % 3 == 0 ? 12 : 0); // many subnormals
    std::memcpy(&x, &b, 8);
    if (std::isfinite(x))
      check_decode<double, std::uint64_t>(x, 52);
    else
      EXPECT_EQ(RF<double>::classify(x),
                std::isnan(x) ? rawfp::FpCategory::Nan : rawfp::FpCategory::Infinite);
    float y;
    std::uint32_t c = static_cast<std::uint32_t>(rng()) >> (i % 3 == 0 ? 9 : 0);
    std::memcpy(&y, &c, 4);
    if (std::isfinite(y)) check_decode<float, std::uint32_t>(y, 23);
  }
  EXPECT_EQ(RF<double>::integer_decode(1.0), (rawfp::Decoded{std::uint64_t(1) << 52, -52, 1}));
  EXPECT_EQ(RF<double>::integer_decode(-0.0), (rawfp::Decoded{0, -1075, -1}));
  EXPECT_EQ(RF<float>::integer_decode(1.0f), (rawfp::Decoded{std::uint64_t(1) << 23, -23, 1}));
  EXPECT_EQ(RF<float>::integer_decode(0.0f), (rawfp::Decoded{0, -150, 1}));
  EXPECT_EQ(RF<double>::classify(std::numeric_limits<double>::infinity()),
            rawfp::FpCategory::Infinite);
  EXPECT_EQ(RF<float>::classify(std::numeric_limits<float>::quiet_NaN()), rawfp::FpCategory::Nan);
}

TEST(Dec2FltRawFloatTest, FromIntIsNearest) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::uint64_t n = rng() >> (rng() % 64);
    std::string s = std::to_string(n);
    EXPECT_EQ(RF<double>::from_int(n), std::strtod(s.c_str(), nullptr)) << s;
    EXPECT_EQ(RF<float>::from_int(n), std::strtof(s.c_str(), nullptr)) << s;
  }
}

// ---- the conversion steps ----------------------------------------------------------------------

struct Case {
  std::string text;
  algorithm::Digits digits;
};

// Significant digits of a literal (without sign) as the driver sees them.
algorithm::Digits digits_of(const std::string& s) {
  ParseResult r = parse::parse_decimal(Str(std::string_view(s)));
  EXPECT_EQ(r.kind(), ParseResult::Kind::Valid) << s;
  return algorithm::significant_digits(r.decimal());
}

template <class F>
std::uint64_t strto(const std::string& s) {
  if constexpr (std::is_same_v<F, double>) {
    double v = std::strtod(s.c_str(), nullptr);
    std::uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
  } else {
    float v = std::strtof(s.c_str(), nullptr);
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
  }
}
// The float at or below the decimal: strtod rounding toward zero.
template <class F>
std::uint64_t strto_down(const std::string& s) {
  std::fesetround(FE_TOWARDZERO);
  std::uint64_t b = strto<F>(s);
  std::fesetround(FE_TONEAREST);
  return b;
}

std::string random_digits(std::mt19937_64& rng, usize n) {
  std::string s;
  for (usize i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
  s[0] = static_cast<char>('1' + rng() % 9);
  s.back() = static_cast<char>('1' + rng() % 9);
  return s;
}

// Positive literals of every kind: short, 17 and 19+ digits, long, over the whole range.
std::string random_positive(std::mt19937_64& rng, int max_exp, int min_exp) {
  static const usize lengths[] = {1, 2, 5, 15, 16, 17, 18, 19, 20, 25, 40, 100, 400, 800};
  usize n = lengths[rng() % std::size(lengths)];
  int e = min_exp + static_cast<int>(rng() % static_cast<std::uint64_t>(max_exp - min_exp + 1)) -
          static_cast<int>(n);
  std::string digits = random_digits(rng, n);
  // Leading and trailing zeros and a point, so the collection of the digits sees them too.
  if (rng() % 4 == 0) digits.insert(0, rng() % 30, '0');
  if (rng() % 4 == 0) digits.append(rng() % 30, '0');
  if (rng() % 2 == 0) {
    usize point = rng() % (digits.size() + 1);
    digits.insert(point, ".");
    e += static_cast<int>(digits.size() - 1 - point);
  }
  return digits + "e" + std::to_string(e);
}

// The leading digits as the driver gets them (the significant digits of the grammar's decimal,
// the first 19 of them), against the literal's own text: its significant digits, the first 19
// of them, and the power of ten that goes with them.
algorithm::Leading leading_of(const std::string& s) {
  ParseResult r = parse::parse_decimal(Str(std::string_view(s)));
  EXPECT_EQ(r.kind(), ParseResult::Kind::Valid) << s;
  algorithm::Leading lead = algorithm::leading_digits(algorithm::significant_digits(r.decimal()));
  std::string mant = s.substr(0, s.find_first_of("eE"));
  usize point = mant.find('.');
  std::string all = mant;
  if (point != std::string::npos)
    all.erase(point, 1);
  else
    point = mant.size();
  usize first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    EXPECT_EQ(lead.w, 0u) << s;
    return lead;
  }
  usize last = all.find_last_not_of('0');
  std::string sig = all.substr(first, last + 1 - first);
  if (sig.size() > 19) {
    EXPECT_TRUE(lead.truncated) << s;
    sig.resize(19);
  } else {
    EXPECT_FALSE(lead.truncated) << s;
  }
  // w may keep trailing zeros when they fit: compare values, w × 10^q against sig × 10^e.
  std::int64_t e = r.decimal().exp + static_cast<std::int64_t>(point) -
                   static_cast<std::int64_t>(first + sig.size());
  std::uint64_t w = lead.w;
  std::int64_t q = lead.q;
  while (w % 10 == 0 && q < e) w /= 10, ++q;
  EXPECT_EQ(w, std::stoull(sig)) << s;
  EXPECT_EQ(q, e) << s;
  return lead;
}

template <class F>
void check_steps(const std::string& s, usize& ambiguous, usize& total) {
  algorithm::Digits d = digits_of(s);
  algorithm::Leading lead = leading_of(s);
  if (lead.w == 0) return;
  std::int64_t q = lead.q;
  std::uint64_t want = strto<F>(s);
  if (!lead.truncated) {
    if (auto v = algorithm::fast_path<F>(lead.w, q)) {
      EXPECT_EQ(RF<F>::to_bits(*v), want) << s;
    }
  }
  algorithm::Approx a = algorithm::eisel_lemire<F>(lead.w, q);
  ++total;
  if (a.ambiguous) ++ambiguous;
  if (!lead.truncated && !a.ambiguous) {
    EXPECT_EQ(a.bits(), want) << s;
  }
  if (a.bits_down == RF<F>::INF_BITS) {
    EXPECT_EQ(want, RF<F>::INF_BITS) << s;
    return;
  }
  // The float below: at or one under the truncated value.
  std::uint64_t down = strto_down<F>(s);
  EXPECT_TRUE(a.bits_down == down || a.bits_down + 1 == down) << s;
  // Both exact comparisons round alike and right.
  using C = algorithm::Comparison;
  EXPECT_EQ(algorithm::round_by_comparison<F>(d, a.bits_down, C::Digits), want) << s;
  Decimal dec{d.a, d.b, 0};
  if (algorithm::bound_intermediate_digits(dec, d.e10) <= algorithm::MAX_INTERMEDIATE_DIGITS) {
    EXPECT_EQ(algorithm::round_by_comparison<F>(d, a.bits_down, C::Ratio), want) << s;
  }
}

TEST(Dec2FltStepsTest, EachStepAgainstStrtod) {
  std::mt19937_64 rng(12);
  usize amb64 = 0, n64 = 0, amb32 = 0, n32 = 0;
  for (int i = 0; i < 6000; ++i) {
    check_steps<double>(random_positive(rng, 310, -325), amb64, n64);
    check_steps<float>(random_positive(rng, 40, -46), amb32, n32);
    if (HasFailure()) return;
  }
  // The product is in doubt only near halfway points: almost never for random digits.
  EXPECT_LT(amb64 * 100, n64);
  EXPECT_LT(amb32 * 100, n32);
}

TEST(Dec2FltStepsTest, ComparisonsAgreeNearHalfwayPoints) {
  // Halfway points and their neighbours, where the comparison decides: the two comparisons
  // against each other and the direction they report against the construction.
  std::mt19937_64 rng(13);
  for (int i = 0; i < 400; ++i) {
    double b;
    do {
      std::uint64_t r = rng();
      std::memcpy(&b, &r, 8);
      b = std::fabs(b);
    } while (!std::isfinite(b) || b == std::numeric_limits<double>::max());
    long double h = (static_cast<long double>(b) + std::nextafter(b, INFINITY)) / 2;
    char buf[1300];
    for (long double v : {h, std::nextafter(h, 0.0L), std::nextafter(h, INFINITY)}) {
      std::snprintf(buf, sizeof buf, "%.1200Le", v);
      std::string s = buf;
      algorithm::Digits d = digits_of(s);
      std::uint64_t m;
      std::memcpy(&m, &b, 8);
      auto dec = RF<double>::integer_decode(b);
      // h = (2·mant + 1) · 2^(exp - 1) in integer_decode's terms; a subnormal's mantissa is
      // doubled there, so halve it back.
      std::uint64_t mant = dec.mantissa;
      int exp = dec.exponent;
      if (std::fpclassify(b) != FP_NORMAL) mant >>= 1, exp += 1;
      auto want = v == h  ? std::strong_ordering::equal
                  : v < h ? std::strong_ordering::less
                          : std::strong_ordering::greater;
      EXPECT_EQ(algorithm::compare_digits(d, 2 * mant + 1, exp - 1), want) << s;
      Decimal decimal{d.a, d.b, 0};
      if (algorithm::bound_intermediate_digits(decimal, d.e10) <=
          algorithm::MAX_INTERMEDIATE_DIGITS) {
        EXPECT_EQ(algorithm::compare_ratio(d, 2 * mant + 1, exp - 1), want) << s;
      }
    }
    if (HasFailure()) return;
  }
}

} // namespace
