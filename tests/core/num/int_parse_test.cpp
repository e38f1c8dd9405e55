// Integer parsing: every width against the C library's strtoll/strtoull (up to 64 bits) and a
// table from Python's int() (128 bits), on texts near the limits in every radix, with signs,
// leading zeros and invalid bytes; the error texts and forms; the radix panic; non-zero types.
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <tavo/num.hpp>

#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using num::IntErrorKind;
using num::ParseIntError;
using test::render;

// Puts success and failure into one string, the decimal value or the kind's name such as
// "PosOverflow", so that results of any width compare with plain text. The two cannot be confused,
// as no number is spelled like a kind.
template <class T>
std::string outcome(const Result<T, ParseIntError>& r) {
  if (r.is_err()) return render("{:?}"_f, r.error().kind());
  return render("{}"_f, r.value());
}

// Letters of either case count from 10. Other bytes, including those above 0x7f, get 99, which is
// beyond the largest radix of 36 and so is rejected.
bool is_digit_of(char c, int radix) {
  int d = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'z' ? c - 'a' + 10
          : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                 : 99;
  return d < radix;
}

// What strtoll/strtoull make of the text for T: the C library does the arithmetic and the
// overflow detection on the digits before the first invalid byte.
template <class T>
std::string oracle(const std::string& text, int radix) {
  constexpr bool is_signed = std::is_signed_v<T>;
  if (text.empty()) return "Empty";
  usize start = 0;
  bool neg = false;
  // A minus counts as a sign for signed types alone. For unsigned ones it stays in place as an
  // invalid first digit, whereas strtoull would accept "-1" and wrap it around.
  if (text[0] == '+')
    start = 1;
  else if (text[0] == '-' && is_signed)
    start = 1, neg = true;
  if (start == text.size()) return "InvalidDigit";
  usize end = start;
  while (end < text.size() && is_digit_of(text[end], radix)) ++end;
  // The library sees just the sign and the valid digits, so its own rules do not interfere: "0x1f"
  // in radix 16 is cut to "0" before strtoll could take the prefix. The checks on stop confirm
  // that it consumed the whole prefix.
  std::string prefix = text.substr(0, end);
  std::string over = neg ? "NegOverflow" : "PosOverflow";
  // Overflow in the digits before a bad byte wins over the bad byte. "256x" is PosOverflow for 8
  // unsigned bits, but InvalidDigit for 32, where 256 still fits.
  if (end > start) {
    // The C functions set errno on overflow but do not reset it on success, so an old ERANGE would
    // be mistaken for a new one.
    errno = 0;
    char* stop = nullptr;
    if constexpr (is_signed) {
      long long v = std::strtoll(prefix.c_str(), &stop, radix);
      EXPECT_EQ(stop, prefix.c_str() + prefix.size());
      // ERANGE catches what does not fit 64 bits; the comparisons catch what fits there but not in
      // the narrower T.
      if (errno == ERANGE || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        return over;
      if (end == text.size()) return std::to_string(v);
    } else {
      unsigned long long v = std::strtoull(prefix.c_str(), &stop, radix);
      EXPECT_EQ(stop, prefix.c_str() + prefix.size());
      if (errno == ERANGE || v > std::numeric_limits<T>::max()) return over;
      if (end == text.size()) return std::to_string(v);
    }
  }
  // Reached when there was no valid digit at all, or when a bad byte follows digits that did not
  // overflow.
  return "InvalidDigit";
}

template <class T>
void check(const std::string& text, int radix) {
  std::string want = oracle<T>(text, radix);
  Str s{std::string_view(text)};
  EXPECT_EQ(outcome(num::from_str_radix<T>(s, std::uint32_t(radix))), want)
      << text << " radix " << radix << " as " << sizeof(T) * 8 << "-bit";
  // from_str takes no radix and must agree with the decimal case of from_str_radix.
  if (radix == 10) {
    EXPECT_EQ(outcome(num::from_str<T>(s)), want) << text;
  }
}

std::string to_radix(unsigned long long n, int radix, bool upper) {
  const char* digits =
      upper ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ" : "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  // Digits come out lowest first and are therefore inserted at the front: 255 in radix 16 gives
  // "f", then "ff". The loop tests at the end so that 0 still yields one digit.
  do s.insert(s.begin(), digits[n % radix]);
  while (n /= radix);
  return s;
}

TEST(IntParseTest, EveryWidthAgainstStrtoll) {
  std::mt19937_64 rng(1234);
  // The largest value of each width, signed and unsigned, and the first one past it.
  const unsigned long long anchors[] = {0,
                                        1,
                                        0x7f,
                                        0x80,
                                        0xff,
                                        0x100,
                                        0x7fff,
                                        0x8000,
                                        0xffff,
                                        0x10000,
                                        0x7fffffff,
                                        0x80000000,
                                        0xffffffff,
                                        0x100000000,
                                        0x7fffffffffffffff,
                                        0x8000000000000000,
                                        ~0ull};
  const int radixes[] = {2, 8, 10, 10, 10, 16, 36};
  for (int i = 0; i < 12000; ++i) {
    // Half of the draws use the short list, where 10 stands three times for more weight; the other
    // half spread over the radixes from 2 to 36.
    int radix = rng() % 2 ? radixes[rng() % 7] : int(2 + rng() % 35);
    unsigned long long n;
    switch (rng() % 3) {
    // Moves the anchor by -3 to +3. Around 0 and the 64-bit maximum the unsigned arithmetic wraps,
    // which just lands at the other end of the range.
    case 0: n = anchors[rng() % std::size(anchors)] + (rng() % 7) - 3; break;
    case 1: n = rng() >> (rng() % 64); break;
    default: n = rng() % 1000; break;
    }
    std::string text = to_radix(n, radix, rng() % 4 == 0);
    // Leading zeros add length without adding value, so a parser that judged overflow by the
    // number of digits would fail here.
    if (rng() % 10 == 0) text.insert(0, rng() % 30, '0');
    if (rng() % 8 == 0) text += to_radix(rng() % 100, radix, false); // beyond 64 bits
    const char* signs[] = {"", "", "+", "-"};
    text.insert(0, signs[rng() % 4]);
    if (rng() % 6 == 0) {
      const char* junk[] = {" ", "_", "x", "-", "+", ".", "\xc3\xa9", "\x80", "~"};
      // The insertion point may be either end. The result can still be valid, such as "x" in radix
      // 36 or a sign put in front, so the expected outcome comes from the oracle and is not
      // assumed to be an error.
      text.insert(rng() % (text.size() + 1), junk[rng() % std::size(junk)]);
    }
    check<std::int8_t>(text, radix);
    check<std::int16_t>(text, radix);
    check<std::int32_t>(text, radix);
    check<std::int64_t>(text, radix);
    check<std::uint8_t>(text, radix);
    check<std::uint16_t>(text, radix);
    check<std::uint32_t>(text, radix);
    check<std::uint64_t>(text, radix);
    if (HasFailure()) return;
  }
}

TEST(IntParseTest, MachineWordsAndOtherSpellings) {
  EXPECT_EQ(num::from_str<isize>("-9223372036854775808").unwrap(),
            std::numeric_limits<isize>::min());
  EXPECT_EQ(num::from_str<usize>("18446744073709551615").unwrap(), ~usize(0));
  EXPECT_EQ(num::from_str<usize>("18446744073709551616").unwrap_err().kind(),
            IntErrorKind::PosOverflow);
  EXPECT_EQ(num::from_str<long long>("-42").unwrap(), -42);
  EXPECT_EQ(num::from_str_radix<unsigned long long>("ff", 16).unwrap(), 255u);
  EXPECT_EQ(num::from_str<signed char>("-128").unwrap(), -128);
  EXPECT_EQ(tavo::parse<short>("-32769").unwrap_err().kind(), IntErrorKind::NegOverflow);
  EXPECT_EQ(tavo::parse<unsigned>("4294967295").unwrap(), 4294967295u);
}

// The last two columns hold text in the form outcome() gives: a decimal value or the name of an
// error kind.
struct Case128 {
  const char* text;
  int radix;
  const char* i128;
  const char* u128;
};
const Case128 CASES128[] = {
#include "core/num/int128_parse_cases.inc"
};

TEST(IntParseTest, OneTwentyEightBitsAgainstPython) {
  for (const auto& c : CASES128) {
    EXPECT_EQ(outcome(num::from_str_radix<i128>(c.text, std::uint32_t(c.radix))), c.i128)
        << c.text << " radix " << c.radix;
    EXPECT_EQ(outcome(num::from_str_radix<u128>(c.text, std::uint32_t(c.radix))), c.u128)
        << c.text << " radix " << c.radix;
    if (c.radix == 10) {
      EXPECT_EQ(outcome(num::from_str<i128>(c.text)), c.i128) << c.text;
      EXPECT_EQ(outcome(num::from_str<u128>(c.text)), c.u128) << c.text;
    }
  }
}

TEST(IntParseTest, GrammarEdges) {
  struct Row {
    const char* text;
    std::uint32_t radix;
    const char* i32;
    const char* u8;
  };
  // "-0" is 0 for the signed type, but the unsigned one rejects the minus itself. "zZ" is 35 · 36
  // + 35 = 1295, which mixes both cases and exceeds 8 bits. Base prefixes, underscores and spaces
  // are not part of the grammar.
  const Row rows[] = {
      {"-2147483648", 10, "-2147483648", "InvalidDigit"},
      {"2147483648", 10, "PosOverflow", "PosOverflow"},
      {"-2147483649", 10, "NegOverflow", "InvalidDigit"},
      {"-0", 10, "0", "InvalidDigit"},
      {"+0", 10, "0", "0"},
      {"+", 10, "InvalidDigit", "InvalidDigit"},
      {"-", 10, "InvalidDigit", "InvalidDigit"},
      {"", 10, "Empty", "Empty"},
      {"", 36, "Empty", "Empty"},
      {"256x", 10, "InvalidDigit", "PosOverflow"},
      {"x256", 10, "InvalidDigit", "InvalidDigit"},
      {"zZ", 36, "1295", "PosOverflow"},
      {"+-1", 10, "InvalidDigit", "InvalidDigit"},
      {"--1", 10, "InvalidDigit", "InvalidDigit"},
      {"1_000", 10, "InvalidDigit", "InvalidDigit"},
      {" 1", 10, "InvalidDigit", "InvalidDigit"},
      {"0x1f", 16, "InvalidDigit", "InvalidDigit"},
      {"1F", 16, "31", "31"},
      {"a", 10, "InvalidDigit", "InvalidDigit"},
      {"12", 2, "InvalidDigit", "InvalidDigit"},
      {"11111111", 2, "255", "255"},
      {"100000000", 2, "256", "PosOverflow"},
      {"000000000000000000000000000000000000255", 10, "255", "255"},
      {"\xd9\xa3", 10, "InvalidDigit", "InvalidDigit"}, // ARABIC-INDIC DIGIT THREE
  };
  for (const auto& r : rows) {
    EXPECT_EQ(outcome(num::from_str_radix<std::int32_t>(r.text, r.radix)), r.i32) << r.text;
    EXPECT_EQ(outcome(num::from_str_radix<std::uint8_t>(r.text, r.radix)), r.u8) << r.text;
  }
}

TEST(IntParseTest, RadixOutOfRangePanicsAtTheCaller) {
  for (std::uint32_t radix : {0u, 1u, 37u, 4294967295u}) {
    int line = 0;
    auto p = test::expect_panic([&] {
      // Records the line of the call that follows, so that call must stay directly below. The
      // panic has to name this place in the test and not a line inside the library.
      line = __LINE__ + 1;
      (void)num::from_str_radix<std::uint32_t>("12", radix);
    });
    EXPECT_EQ(p.message, "from_str_radix_int: must lie in the range `[2, 36]` - found " +
                             std::to_string(radix));
    EXPECT_EQ(p.file, __FILE__);
    EXPECT_EQ(p.line, std::uint32_t(line));
  }
  // The radix is checked before the text.
  auto p = test::expect_panic([] { (void)num::from_str_radix<i128>("", 1); });
  // Empty text would otherwise give the error Empty, so the panic shows which check comes first.
  EXPECT_EQ(p.message, "from_str_radix_int: must lie in the range `[2, 36]` - found 1");
}

TEST(IntParseTest, ErrorTextsAndForms) {
  struct Row {
    IntErrorKind kind;
    const char* text;
    const char* debug;
  };
  const Row rows[] = {
      {IntErrorKind::Empty, "cannot parse integer from empty string", "Empty"},
      {IntErrorKind::InvalidDigit, "invalid digit found in string", "InvalidDigit"},
      {IntErrorKind::PosOverflow, "number too large to fit in target type", "PosOverflow"},
      {IntErrorKind::NegOverflow, "number too small to fit in target type", "NegOverflow"},
      {IntErrorKind::Zero, "number would be zero for non-zero type", "Zero"},
  };
  for (const auto& r : rows) {
    ParseIntError e(r.kind);
    EXPECT_EQ(e.kind(), r.kind);
    EXPECT_EQ(std::string(e.description().view()), r.text);
    EXPECT_EQ(render("{}"_f, e), r.text);
    EXPECT_EQ(render("{:?}"_f, e), std::string("ParseIntError { kind: ") + r.debug + " }");
  }
  // The text has 29 characters, so a width of 32 puts three spaces in front of it.
  EXPECT_EQ(render("[{:>32}]"_f, ParseIntError(IntErrorKind::InvalidDigit)),
            "[   invalid digit found in string]");
  // The precision applies before the width: the text is cut to "cann", and the five fill
  // characters that remain are split two before and three after.
  EXPECT_EQ(render("[{:-^9.4}]"_f, ParseIntError(IntErrorKind::Empty)), "[--cann---]");
  EXPECT_EQ(render("{:#?}"_f, ParseIntError(IntErrorKind::Zero)),
            "ParseIntError {\n    kind: Zero,\n}");
  // unwrap reports the error's Debug form.
  auto p = test::expect_panic([] { (void)num::from_str<int>("1.5").unwrap(); });
  EXPECT_EQ(p.message, "called `Result::unwrap()` on an `Err` value: ParseIntError { kind: "
                       "InvalidDigit }");
}

TEST(IntParseTest, NonZeroTypes) {
  using NZ = num::NonZero<std::uint32_t>;
  // Zero is judged on the parsed value, so "000" counts as well, while "00x" fails earlier as an
  // invalid digit and never gets that far.
  EXPECT_EQ(NZ::from_str("0").unwrap_err().kind(), IntErrorKind::Zero);
  EXPECT_EQ(render("{}"_f, NZ::from_str("000").unwrap_err()),
            "number would be zero for non-zero type");
  EXPECT_EQ(NZ::from_str("00x").unwrap_err().kind(), IntErrorKind::InvalidDigit);
  EXPECT_EQ(NZ::from_str("4294967296").unwrap_err().kind(), IntErrorKind::PosOverflow);
  EXPECT_EQ(NZ::from_str("").unwrap_err().kind(), IntErrorKind::Empty);
  EXPECT_EQ(tavo::parse<NZ>("+17").unwrap().get(), 17u);
  // make takes a value instead of text and returns an empty optional for zero, as the last check
  // of this test confirms.
  EXPECT_EQ(render("{} {:?}"_f, tavo::parse<num::NonZero<i128>>("-5").unwrap(),
                   num::NonZero<std::int8_t>::make(-128).value()),
            "-5 -128");
  EXPECT_FALSE(num::NonZero<int>::make(0).has_value());
}

TEST(IntParseTest, CheckedConversions) {
  EXPECT_EQ(num::try_from<std::uint8_t>(255).unwrap(), 255);
  // Conversions go by value and not by bits: 256 and -1 are errors for 8 unsigned bits, where a
  // cast would give 0 and 255.
  EXPECT_TRUE(num::try_from<std::uint8_t>(256).is_err());
  EXPECT_TRUE(num::try_from<std::uint8_t>(-1).is_err());
  EXPECT_EQ(num::try_from<std::int8_t>(-128).unwrap(), -128);
  EXPECT_TRUE(num::try_from<std::int8_t>(-129).is_err());
  EXPECT_TRUE(num::try_from<std::int64_t>(~std::uint64_t(0)).is_err());
  EXPECT_EQ(num::try_from<std::uint64_t>(i128(~std::uint64_t(0))).unwrap(), ~std::uint64_t(0));
  EXPECT_TRUE(num::try_from<u128>(i128(-1)).is_err());
  EXPECT_TRUE(num::try_from<i128>(~u128(0)).is_err());
  // The right shift clears the top bit and leaves 2^127 - 1, the largest i128, so this is the last
  // value that still converts.
  EXPECT_EQ(num::try_from<i128>(~u128(0) >> 1).unwrap(), i128(~u128(0) >> 1));
  auto e = num::try_from<std::int16_t>(70000).unwrap_err();
  EXPECT_EQ(render("{}|{:?}"_f, e, e), "out of range integral type conversion attempted|"
                                       "TryFromIntError(())");
}

} // namespace
