// Integer formatting: digits of every width and radix against std::to_chars (or, for 128 bits,
// plain repeated division), flags and width against printf, the exponent forms against a
// rounding reference built on the integer's decimal string.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "core/fmt/num_impl.hpp"
#include "core/support.hpp"

using namespace tavo::literals;
using tavo::i128;
using tavo::u128;
using tavo::usize;
using tavo::test::render;

namespace {

// ---- references ---------------------------------------------------------------------------------

template <class T>
std::string to_chars_str(T v, int base) {
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, v, base);
  // to_chars writes no terminator, so the string is built from the range it returned. The longest
  // text here is 64 binary digits, well inside the 80 characters.
  return std::string(buf, r.ptr);
}

// Digits of v in `base` by repeated division: independent of the shift and pair tricks.
std::string slow_digits(u128 v, unsigned base) {
  std::string s;
  // The body runs before the test so that 0 gives "0" and not an empty string. Digits come out
  // lowest first, hence the reverse: 6 in base 2 collects "011" and returns "110".
  do {
    s += "0123456789abcdef"[static_cast<unsigned>(v % base)];
    v /= base;
  } while (v != 0);
  std::reverse(s.begin(), s.end());
  return s;
}

std::string upper(std::string s) {
  // toupper is undefined for negative char values, so each character goes through unsigned char
  // first.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Selects slow_digits over to_chars in the references, and u128 over make_unsigned in random_of.
template <class T>
constexpr bool is_128 = std::is_same_v<T, i128> || std::is_same_v<T, u128>;
// i128 is named explicitly, so the answer does not depend on whether the standard trait knows the
// type.
template <class T>
constexpr bool is_signed = std::is_same_v<T, i128> || std::is_signed_v<T>;

template <class T>
std::string ref_decimal(T v) {
  if constexpr (is_128<T>) {
    if constexpr (is_signed<T>) {
      // The negation is done in u128 because the minimum, -2^127, has no positive counterpart in
      // i128. Modulo 2^128 it becomes 2^127, which is the right magnitude.
      u128 mag = v < 0 ? u128(0) - u128(v) : u128(v);
      return (v < 0 ? "-" : "") + slow_digits(mag, 10);
    } else {
      return slow_digits(v, 10);
    }
  } else {
    return to_chars_str(v, 10);
  }
}

// The value's bits at its own width, as an unsigned number in `base`.
template <class T>
std::string ref_radix(T v, int base) {
  // Converting to the unsigned type of the same size keeps the bit pattern: int8_t(-128) becomes
  // 128 and prints as "80" in hex. Without it to_chars would give "-80".
  if constexpr (is_128<T>)
    return slow_digits(u128(v), static_cast<unsigned>(base));
  else
    return to_chars_str(static_cast<std::make_unsigned_t<T>>(v), base);
}

// Values of mixed digit lengths: random bits shifted right by a random amount, negated at random.
template <class T>
T random_of(std::mt19937_64& rng) {
  using U = std::conditional_t<is_128<T>, u128,
                               std::make_unsigned_t<std::conditional_t<is_128<T>, int, T>>>;
  constexpr unsigned width = sizeof(T) * 8;
  // In U above, int stands in for T when T has 128 bits, because make_unsigned_t is instantiated
  // even when the outer condition picks u128.
  U u;
  // The shift leaves between 1 and all bits of the type. For 8 bits it is 56 to 63, so 8 down to 1
  // random bits remain and short numbers turn up as often as long ones.
  if constexpr (is_128<T>)
    u = ((u128(rng()) << 64) | rng()) >> (rng() % width);
  else
    u = static_cast<U>(rng() >> (64 - width + rng() % width));
  // Negates in unsigned arithmetic, where every value is defined; the cast cuts the result back to
  // the type's width, since narrow operands are promoted to int. For int8_t, 5 becomes 251, which
  // the return converts to -5.
  if (is_signed<T> && (rng() & 1)) u = static_cast<U>(U(0) - u);
  return static_cast<T>(u);
}

// Text for failure messages: streaming an int8_t would print a character, and the standard streams
// need not accept 128-bit values.
template <class T>
std::string show(T v) {
  return ref_decimal(v);
}

// ---- digits of every type and radix -----------------------------------------------------------

template <class T>
void check_value(T v) {
  // The two decimal checks need no extra message, since dec itself shows the value; the radix
  // checks add it.
  std::string dec = ref_decimal(v);
  EXPECT_EQ(render("{}"_f, v), dec);
  EXPECT_EQ(render("{:?}"_f, v), dec);
  EXPECT_EQ(render("{:x}"_f, v), ref_radix(v, 16)) << show(v);
  EXPECT_EQ(render("{:X}"_f, v), upper(ref_radix(v, 16))) << show(v);
  EXPECT_EQ(render("{:o}"_f, v), ref_radix(v, 8)) << show(v);
  EXPECT_EQ(render("{:b}"_f, v), ref_radix(v, 2)) << show(v);
}

template <class T>
void check_type(std::mt19937_64& rng) {
  using L = std::numeric_limits<T>;
  // The casts undo the promotion of narrow types to int, so that all the list's elements have type
  // T. For unsigned types the minimum repeats 0 and its neighbour repeats 1, which does no harm.
  for (T v : {L::min(), L::max(), T(0), T(1), T(L::max() - 1), T(L::min() + 1)}) check_value(v);
  // Stops after the first failing value instead of reporting thousands. HasFailure covers the
  // whole test, so once one type has failed, the later types check only their six fixed values.
  for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) check_value(random_of<T>(rng));
}

TEST(IntFormat, DigitsOfEveryWidthAndRadix) {
  // A fixed seed makes a failure repeatable. The generator is shared by all the types below, so
  // adding or moving one changes the values that later ones receive.
  std::mt19937_64 rng(0x7a5f0001);
  check_type<std::int8_t>(rng);
  check_type<std::int16_t>(rng);
  check_type<std::int32_t>(rng);
  check_type<std::int64_t>(rng);
  // long long may be a different type from int64_t even at the same size, so it is checked by
  // itself, as is its unsigned form.
  check_type<long long>(rng);
  check_type<std::uint8_t>(rng);
  check_type<std::uint16_t>(rng);
  check_type<std::uint32_t>(rng);
  check_type<std::uint64_t>(rng);
  check_type<unsigned long long>(rng);
  check_type<std::size_t>(rng);
  check_type<std::ptrdiff_t>(rng);
  check_type<i128>(rng);
  check_type<u128>(rng);
}

TEST(IntFormat, WideExtremes) {
  // 10^19 is the largest power of ten that fits 64 bits. The largest u128 has 39 digits, which
  // makes blocks of 1, 19 and 19 digits. The cases sit around the borders: 10^19 - 1 fills one
  // block with nines, 10^19 needs a second and 10^38 a third.
  const u128 e19 = 10'000'000'000'000'000'000ull;
  const u128 cases[] = {
      ~u128(0),      e19,         e19 - 1,
      e19 * e19,     // 10^38
      e19 * e19 + 1, // zero filling of both lower blocks
      e19 * e19 - 1, e19 * 3 + 7, u128(1) << 64, (u128(1) << 64) - 1, u128(1) << 127,
  };
  for (u128 v : cases) EXPECT_EQ(render("{}"_f, v), slow_digits(v, 10));
  // Written-out expectations from here on, so that the formatter is not judged by slow_digits
  // alone.
  EXPECT_EQ(render("{}"_f, ~u128(0)), "340282366920938463463374607431768211455");
  EXPECT_EQ(render("{}"_f, e19), "10000000000000000000");

  // Built from the bit pattern with only the top bit set; its complement two lines down is the
  // maximum, 2^127 - 1.
  const i128 min = i128(u128(1) << 127);
  EXPECT_EQ(render("{}"_f, min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(render("{}"_f, i128(~(u128(1) << 127))), "170141183460469231731687303715884105727");
  EXPECT_EQ(render("{:x}"_f, i128(-1)), std::string(32, 'f'));
  EXPECT_EQ(render("{}"_f, std::numeric_limits<std::int8_t>::min()), "-128");
  EXPECT_EQ(render("{}"_f, std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(IntFormat, DivisionBy1e19) {
  const u128 d = 10'000'000'000'000'000'000ull;
  std::mt19937_64 rng(0x7a5f0002);
  auto check = [&](u128 n) {
    tavo::fmt::num::detail::DivRem1e19 r = tavo::fmt::num::detail::udiv_1e19(n);
    // Compared inside EXPECT_TRUE so that no 128-bit value has to be printed by the test
    // framework; the message gives n in decimal.
    EXPECT_TRUE(r.quot == n / d && r.rem == n % d) << slow_digits(n, 10);
  };
  // The last case has d as its high word: (d * 2^64 + 5) / d is 2^64 with remainder 5, so the
  // quotient needs more than 64 bits. d - 1 and d lie on either side of the first nonzero
  // quotient.
  for (u128 n : {u128(0), d - 1, d, ~u128(0), u128(1) << 64, (u128(1) << 64) - 1, d * d,
                 (u128(d) << 64) | 5})
    check(n);
  // Every count of leading zeros in the high word.
  for (int i = 0; i < 4000; ++i) {
    // The modulus is 65, not 64, so that a shift of 64 can clear the high word completely.
    u128 n = ((u128(rng()) << 64) | rng()) >> (rng() % 65);
    check(n);
  }
}

TEST(IntFormat, SignedRadixShowsTheBitsAtTheTypeWidth) {
  // An int16_t must not show the sign extension it would get as an int: four digits, not eight.
  EXPECT_EQ(render("{:x}"_f, std::int16_t(-1)), "ffff");
  EXPECT_EQ(render("{:#b}"_f, std::int16_t(-1)), "0b1111111111111111");
  EXPECT_EQ(render("{:x}"_f, std::int8_t(-128)), "80");
  EXPECT_EQ(render("{:#o}"_f, std::int8_t(-1)), "0o377");
  EXPECT_EQ(render("{:X}"_f, std::int32_t(-2)), "FFFFFFFE");
  EXPECT_EQ(render("{:#X}"_f, 255), "0xFF"); // the prefix stays lower-case
  EXPECT_EQ(render("{:b}"_f, std::int64_t(-1)), std::string(64, '1'));
}

TEST(IntFormat, ZeroInEveryForm) {
  EXPECT_EQ(render("{} {:?} {:x} {:X} {:o} {:b} {:e}"_f, 0, 0, 0, 0, 0, 0, 0), "0 0 0 0 0 0 0e0");
  EXPECT_EQ(render("{:#b} {:#o} {:#x}"_f, 0u, 0u, 0u), "0b0 0o0 0x0");
  EXPECT_EQ(render("{:#x}"_f, u128(0)), "0x0");
}

TEST(IntFormat, Debug) {
  EXPECT_EQ(render("{:x?}"_f, 255), "ff");
  EXPECT_EQ(render("{:#x?}"_f, 255), "0xff");
  EXPECT_EQ(render("{:X?}"_f, 255), "FF");
  EXPECT_EQ(render("{:#X?}"_f, 255), "0xFF");
  EXPECT_EQ(render("{:x?}"_f, std::int8_t(-1)), "ff");
  EXPECT_EQ(render("{:X?}"_f, i128(-2)), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE");
  EXPECT_EQ(render("{:#x?}"_f, u128(1) << 100), "0x10000000000000000000000000");
  EXPECT_EQ(render("{:?}"_f, -5), "-5");
  EXPECT_EQ(render("{:#?}"_f, 255), "255"); // alternate alone keeps the decimal form
  EXPECT_EQ(render("{:+?}"_f, i128(7)), "+7");
  // The 32 bits of -1 already fill all eight columns, so no zero is added. In the next line the
  // width of 10 counts the prefix: two characters of "0x", six zeros and "ff".
  EXPECT_EQ(render("{:08x?}"_f, -1), "ffffffff");
  EXPECT_EQ(render("{:#010x?}"_f, 255u), "0x000000ff");
}

// ---- flags and width against printf ----------------------------------------------------------

struct PrintfCase {
  // A function for each row, because the format is part of the literal's type and cannot be passed
  // as a run-time string. The parameter is long long to match the ll in the printf formats.
  std::string (*ours)(long long);
  const char* printf_format;
  bool nonzero_only; // printf's alternate form of 0 has no prefix; ours keeps it
};

// The octal row has no alternate form, as printf would write a leading "0" where this library
// writes "0o". The bar in the "<8" and ">8" rows marks where the padding ends.
const PrintfCase PRINTF_CASES[] = {
    {[](long long v) { return render("{}"_f, v); }, "%lld", false},
    {[](long long v) { return render("{:x}"_f, v); }, "%llx", false},
    {[](long long v) { return render("{:X}"_f, v); }, "%llX", false},
    {[](long long v) { return render("{:o}"_f, v); }, "%llo", false},
    {[](long long v) { return render("{:#x}"_f, v); }, "%#llx", true},
    {[](long long v) { return render("{:+}"_f, v); }, "%+lld", false},
    {[](long long v) { return render("{:08}"_f, v); }, "%08lld", false},
    {[](long long v) { return render("{:+08}"_f, v); }, "%+08lld", false},
    {[](long long v) { return render("{:<8}|"_f, v); }, "%-8lld|", false},
    {[](long long v) { return render("{:>8}|"_f, v); }, "%8lld|", false},
    {[](long long v) { return render("{:22}"_f, v); }, "%22lld", false},
    {[](long long v) { return render("{:#022x}"_f, v); }, "%#022llx", true},
    {[](long long v) { return render("{:+025}"_f, v); }, "%+025lld", false},
};

TEST(IntFormat, FlagsAndWidthAgainstPrintf) {
  std::mt19937_64 rng(0x7a5f0003);
  std::vector<long long> values = {0,
                                   1,
                                   -1,
                                   7,
                                   -12,
                                   std::numeric_limits<long long>::min(),
                                   std::numeric_limits<long long>::max()};
  for (int i = 0; i < 2000; ++i) values.push_back(random_of<long long>(rng));
  for (const PrintfCase& c : PRINTF_CASES) {
    for (long long v : values) {
      if (c.nonzero_only && v == 0) continue;
      // No row yields more than 25 characters: the widest field is 25, and a 64-bit value takes at
      // most 22 octal digits.
      char want[64];
      std::snprintf(want, sizeof want, c.printf_format, v);
      ASSERT_EQ(c.ours(v), want) << c.printf_format << " " << v;
    }
  }
}

TEST(IntFormat, SinkFailureIsPassedOn) {
  // The three writes share one sink, so its state carries over between them. Each text alone is
  // longer than 3 characters: 12345, 18 hex digits, and 1.2345e4.
  for (usize limit : {0, 3}) {
    tavo::test::FailingSink sink(limit);
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{}"_f, 12345).is_err());
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{:x}"_f, u128(1) << 70).is_err());
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{:e}"_f, 12345).is_err());
  }
}

// ---- internal checks ------------------------------------------------------------------------

TEST(IntFormat, InternalChecksPanicWithTheirMessages) {
  auto p = tavo::test::expect_panic([] {
    char buf[tavo::fmt::num::detail::DEC_BUF_LEN];
    // The largest position the check rejects, which pins the comparison as strictly greater than
    // 19.
    usize curr = 19;
    tavo::fmt::num::detail::parse_u64_into(1, buf, &curr);
  });
  EXPECT_EQ(p.message, "assertion failed: *curr > 19");
  EXPECT_NE(p.file.find("num_dec.cpp"), std::string::npos) << p.file;

  using tavo::fmt::num::Radix;
  using tavo::fmt::num::detail::radix_digit;
  // 16 here and 8 for octal are the first values out of range; the last line takes the highest
  // valid hex digit.
  EXPECT_EQ(tavo::test::expect_panic([] { radix_digit<Radix::LowerHex>(16); }).message,
            "number not in the range 0..=15: 16");
  EXPECT_EQ(tavo::test::expect_panic([] { radix_digit<Radix::Binary>(200); }).message,
            "number not in the range 0..=1: 200");
  EXPECT_EQ(tavo::test::expect_panic([] { radix_digit<Radix::Octal>(8); }).message,
            "number not in the range 0..=7: 8");
  EXPECT_EQ(radix_digit<Radix::UpperHex>(15), 'F');
}

// ---- exponent forms ---------------------------------------------------------------------------

struct ExpCase {
  // Rendered while the table is built, since argument types differ from row to row; every row has
  // therefore been formatted before the first comparison.
  std::string got;
  const char* want;
};

TEST(IntFormat, ExponentForms) {
  // Widened to u128 before the multiplications below, as 10^38 does not fit 64 bits.
  const std::uint64_t e19 = 10'000'000'000'000'000'000ull;
  // The rounding rows include carries. 999 with one decimal keeps 99, the removed 9 rounds it up
  // to 100, and the exponent grows from 2 to 3: "1.0e3". 10^38 - 1 does the same across 38 nines.
  const ExpCase cases[] = {
      {render("{:e}"_f, 1200), "1.2e3"},
      {render("{:e}"_f, 1000), "1e3"},
      {render("{:.2e}"_f, 5), "5.00e0"},
      {render("{:.0e}"_f, 12), "1e1"},
      {render("{:.1e}"_f, 1250), "1.3e3"},
      {render("{:.1e}"_f, 1249), "1.2e3"}, // only the first removed digit decides
      {render("{:.1e}"_f, 999), "1.0e3"},
      {render("{:.0e}"_f, 99), "1e2"},
      {render("{:.0e}"_f, 25), "3e1"}, // half up, not to even
      {render("{:.0e}"_f, 94), "9e1"},
      {render("{:.3e}"_f, 1), "1.000e0"},
      {render("{:.3e}"_f, 100), "1.000e2"},
      {render("{:E}"_f, 1200), "1.2E3"},
      {render("{:e}"_f, -1200), "-1.2e3"},
      {render("{:+e}"_f, 1200), "+1.2e3"},
      {render("{:e}"_f, 10'000'000'000ll), "1e10"},
      {render("{:e}"_f, 0), "0e0"},
      {render("{:.2e}"_f, 0), "0.00e0"},
      {render("{:e}"_f, std::uint8_t(200)), "2e2"},
      {render("{:e}"_f, std::numeric_limits<std::uint64_t>::max()), "1.8446744073709551615e19"},
      {render("{:.3e}"_f, std::numeric_limits<std::uint64_t>::max()), "1.845e19"},
      {render("{:e}"_f, std::numeric_limits<std::int64_t>::min()), "-9.223372036854775808e18"},
      {render("{:e}"_f, ~u128(0)), "3.40282366920938463463374607431768211455e38"},
      {render("{:.0e}"_f, ~u128(0)), "3e38"},
      {render("{:E}"_f, i128(u128(1) << 127)), "-1.70141183460469231731687303715884105728E38"},
      {render("{:e}"_f, u128(e19) * e19), "1e38"},
      {render("{:.1e}"_f, u128(e19) * e19 - 1), "1.0e38"},
      // width and zero padding behave as for floats: zeros after the sign
      {render("{:010e}"_f, -1200), "-00001.2e3"},
      {render("{:<010e}"_f, 1200), "000001.2e3"},
      {render("{:+010e}"_f, 1200), "+00001.2e3"},
      {render("{:>8e}"_f, 1200), "   1.2e3"},
      {render("{:8e}"_f, 1200), "   1.2e3"},
      {render("{:<8e}|"_f, 1200), "1.2e3   |"},
      {render("{:*^9e}"_f, 1200), "**1.2e3**"},
      {render("{:^8e}"_f, 1200), " 1.2e3  "},
      {render("{:3e}"_f, -1200), "-1.2e3"},
  };
  for (const ExpCase& c : cases) EXPECT_EQ(c.got, c.want);
}

// A precision near usize max only appends zeros: no wraparound in the digit count or the width.
TEST(IntFormat, HugeExponentPrecisionSaturates) {
  const usize max = std::numeric_limits<usize>::max();
  // The text "1.", p decimals and "e3" has p + 4 characters, so max - 3 is the smallest precision
  // whose length wraps, to 0; at max the digit count p + 1 wraps as well.
  for (usize p : {max, max - 1, max - 3}) {
    // The sink's failure is what ends the write, which would otherwise go on for about max zeros;
    // hence an error is the expected result.
    tavo::test::FailingSink sink(300);
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{:>10.1$e}"_f, 1200, p).is_err());
    // A wrapped length would look shorter than the width of 10 and put spaces in front of the
    // number.
    EXPECT_EQ(sink.out.substr(0, 3), "1.2");
    EXPECT_EQ(sink.out.find_first_not_of('0', 3), std::string::npos) << sink.out;
    // Shows that the zeros really were being written, and that the error did not come early.
    EXPECT_GT(sink.out.size(), 200u);
  }
}

// Reference for the exponent forms from the decimal digit string: round half up on the first
// removed digit, pad with zeros, or (without a precision) drop trailing zeros.
std::string ref_exp(std::string digits, bool negative, std::optional<usize> prec) {
  // Needs digits without sign or leading zeros, and at least one of them. The exponent is fixed
  // before any zeros are added or dropped, so only a carry out of the first digit changes it.
  usize exponent = digits.size() - 1;
  if (prec) {
    usize want = *prec + 1;
    if (digits.size() > want) {
      // Read before the resize, which removes this digit.
      bool up = digits[want] >= '5';
      digits.resize(want);
      if (up) {
        // Trailing nines turn to zero until a digit can take the carry: "1297" with two decimals
        // keeps "129", which becomes "130".
        usize i = want;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        // All kept digits were nines: "99" is now "00", the insert makes "100", and dropping the
        // last digit restores the length as "10".
        if (i == 0) {
          digits.insert(digits.begin(), '1');
          digits.pop_back();
          ++exponent;
        } else {
          ++digits[i - 1];
        }
      }
    } else {
      digits.append(want - digits.size(), '0');
    }
  } else {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }
  std::string s = negative ? "-" : "";
  s += digits[0];
  // No point without decimals, as in "3e1".
  if (digits.size() > 1) s += "." + digits.substr(1);
  return s + "e" + std::to_string(exponent);
}

TEST(IntFormat, ExponentFormsAgainstRoundingReference) {
  std::mt19937_64 rng(0x7a5f0004);
  for (int i = 0; i < 3000; ++i) {
    std::int64_t v = random_of<std::int64_t>(rng);
    std::string digits = ref_decimal(v);
    bool negative = digits[0] == '-';
    // ref_exp counts characters to find the exponent, so the sign is passed separately.
    if (negative) digits.erase(0, 1);
    ASSERT_EQ(render("{:e}"_f, v), ref_exp(digits, negative, std::nullopt));
    // An int64_t has at most 19 digits, so precisions from 18 up remove nothing and the higher
    // ones test zero filling.
    for (usize p = 0; p <= 25; ++p)
      ASSERT_EQ(render("{:.*e}"_f, p, v), ref_exp(digits, negative, p)) << "precision " << p;
  }
  for (int i = 0; i < 1000; ++i) {
    u128 v = random_of<u128>(rng);
    std::string digits = slow_digits(v, 10);
    ASSERT_EQ(render("{:E}"_f, v), upper(ref_exp(digits, false, std::nullopt)));
    // Random steps of 1 to 3 save time while still reaching different precisions for each value;
    // 38 already shows all 39 digits of the longest u128.
    for (usize p = 0; p <= 40; p += 1 + rng() % 3)
      ASSERT_EQ(render("{:.*e}"_f, p, v), ref_exp(digits, false, p)) << "precision " << p;
  }
}

} // namespace
