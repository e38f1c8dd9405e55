// Character properties, case mapping, escapes and their iterators. Every property and mapping is
// also checked for every scalar value against the Unicode data
// (tools/unicode/check_exhaustive.mjs); these are the named cases and the iterator behaviour.
#include <string>

#include <tavo/ascii.hpp>
#include <tavo/chars.hpp>
#include <tavo/str/escape.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;
namespace ud = tavo::unicode::unicode_data;

namespace {

// Takes the iterator by value, so draining a named one leaves the caller's position alone; the
// length checks below depend on that. The loop tests the optional and not the character, so a
// yielded U+0000 is collected and does not end it.
template <class It>
std::u32string drain(It it) {
  std::u32string s;
  while (auto c = it.next()) s += static_cast<char32_t>(*c);
  return s;
}

// Four bytes hold the longest UTF-8 sequence. Each result is appended inside the pass, while buf
// is still alive.
std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    char buf[4];
    out += std::string_view(chars::encode_utf8(c, buf));
  }
  return out;
}

} // namespace

TEST(Unicode, NamedLookups) {
  struct Case {
    bool got, want;
    const char* what;
  };
  // Several rows are neighbours on opposite sides of a limit: U+200C extends a grapheme and U+200D
  // does not, U+009F is the last control character and U+00A0 is not one. A table whose ranges are
  // off by one fails there.
  const Case cases[] = {
      {ud::alphabetic::lookup('A'), true, "A alphabetic"},
      {ud::cased::lookup('A'), true, "A cased"},
      {ud::uppercase::lookup('A'), true, "A upper case"},
      {ud::n::lookup('0'), true, "0 numeric"},
      {ud::alphabetic::lookup('0'), false, "0 alphabetic"},
      {ud::white_space::lookup(0x3000), true, "U+3000 white space"},
      {ud::white_space::lookup(0x200B), false, "U+200B white space"},
      {ud::white_space::lookup(0x85), true, "U+0085 white space"},
      {ud::grapheme_extend::lookup(0x300), true, "U+0300 grapheme extend"},
      {ud::case_ignorable::lookup(0x300), true, "U+0300 case ignorable"},
      {ud::grapheme_extend::lookup(0x200C), true, "U+200C grapheme extend"},
      {ud::grapheme_extend::lookup(0x200D), false, "U+200D grapheme extend"},
      {ud::case_ignorable::lookup('.'), true, ". case ignorable"},
      {ud::case_ignorable::lookup(':'), true, ": case ignorable"},
      {ud::case_ignorable::lookup('\''), true, "' case ignorable"},
      {ud::alphabetic::lookup(0x30000), true, "U+30000 alphabetic"},
      {ud::alphabetic::lookup(0x870), false, "U+0870 alphabetic"},
      {ud::lowercase::lookup(0x3A3), false, "U+03A3 lower case"},
      {ud::lowercase::lookup(0x3C3), true, "U+03C3 lower case"},
      {ud::lowercase::lookup(0x2170), true, "U+2170 lower case"},
      // Edges of the encodings: first and last scalar values, the bit sets' limits.
      {ud::alphabetic::lookup(0), false, "U+0000 alphabetic"},
      {ud::alphabetic::lookup(0x10FFFF), false, "U+10FFFF alphabetic"},
      {ud::lowercase::lookup(0x10FFFF), false, "U+10FFFF lower case"},
      {ud::uppercase::lookup(0x1F189), true, "U+1F189 upper case"},
      {ud::cc::lookup(0x9F), true, "U+009F control"},
      {ud::cc::lookup(0xA0), false, "U+00A0 control"},
  };
  // The label is needed because got and want are bare booleans and would not show which row
  // failed.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Unicode, CaseMapping) {
  using A = std::array<char32_t, 3>;
  // Results fill three slots from the front, and the unused ones are zero: U+0130 becomes 0x69,
  // 0x307 and one zero.
  EXPECT_EQ(unicode::conversions::to_lower(0x130), (A{0x69, 0x307, 0}));
  EXPECT_EQ(unicode::conversions::to_upper(0xDF), (A{'S', 'S', 0}));
  EXPECT_EQ(unicode::conversions::to_upper(0x390), (A{0x399, 0x308, 0x301}));
  EXPECT_EQ(unicode::conversions::to_upper(0x1F80), (A{0x1F08, 0x399, 0}));
  // U+01C5 is a titlecase letter, neither upper nor lower case, and still has an upper-case
  // mapping.
  EXPECT_EQ(unicode::conversions::to_upper(0x1C5), (A{0x1C4, 0, 0}));
  EXPECT_EQ(unicode::conversions::to_lower(0x1E9E), (A{0xDF, 0, 0}));
  // A character without a mapping comes back as itself in the first slot.
  EXPECT_EQ(unicode::conversions::to_lower(0x10FFFF), (A{0x10FFFF, 0, 0}));

  // The iterators must leave out the zero padding: one character for 'a', two for U+00DF, three
  // for U+0390.
  EXPECT_EQ(drain(chars::to_uppercase('a')), U"A");
  EXPECT_EQ(drain(chars::to_uppercase(0xDF)), U"SS");
  EXPECT_EQ(drain(chars::to_uppercase(0x390)), U"\u0399\u0308\u0301");
  EXPECT_EQ(drain(chars::to_lowercase(0x4E00)), U"\u4E00");
  // Zero is also the padding value, yet U+0000 must yield itself once. The expected string is
  // built by count, because a literal U"\0" would convert to an empty string.
  EXPECT_EQ(drain(chars::to_lowercase(0)), std::u32string(1, U'\0'));

  auto up = chars::to_uppercase(0x390);
  EXPECT_EQ(up.len(), 3u);
  // Asking for the last character leaves up where it was, as the Debug text with all three
  // characters then shows.
  EXPECT_EQ(up.last(), std::optional<char32_t>(0x301));
  EXPECT_EQ(render("{:?}"_f, up), "ToUppercase(Three('\u0399', '\\u{308}', '\\u{301}'))");
  // After one step Display prints only what remains, so the text for up further down starts at
  // U+0308 and lacks U+0399.
  up.next();
  EXPECT_EQ(up.len(), 2u);
  EXPECT_EQ(render("{:?}"_f, chars::to_lowercase('A')), "ToLowercase(One('a'))");
  EXPECT_EQ(render("{}|{}"_f, up, chars::to_uppercase(0xFB00)), "\u0308\u0301|FF");
}

TEST(Unicode, Printable) {
  for (char32_t c : {U' ', U'A', U'\u00E9', U'\U000E0100'})
    EXPECT_TRUE(unicode::printable::is_printable(c)) << std::hex << std::uint32_t(c);
  // U+E01F0 is the first code point after the variation selectors U+E0100 to U+E01EF, whose first
  // member is printable above.
  for (char32_t c : {U'\u007F', U'\u00A0', U'\u00AD', U'\u200B', U'\u2028', U'\U000E01F0'})
    EXPECT_FALSE(unicode::printable::is_printable(c)) << std::hex << std::uint32_t(c);
}

TEST(Unicode, CharEscapes) {
  struct Case {
    std::u32string got;
    std::u32string_view want;
  };
  const Case cases[] = {
      {drain(chars::escape_unicode(0)), U"\\u{0}"},
      {drain(chars::escape_unicode(0x1F600)), U"\\u{1f600}"},
      {drain(chars::escape_unicode(0x10FFFF)), U"\\u{10ffff}"},
      {drain(chars::escape_default('a')), U"a"},
      {drain(chars::escape_default(0xE9)), U"\\u{e9}"},
      {drain(chars::escape_default('\n')), U"\\n"},
      {drain(chars::escape_default('\'')), U"\\'"},
      {drain(chars::escape_debug(0xE9)), U"\u00E9"},
      {drain(chars::escape_debug(0x301)), U"\\u{301}"},
      {drain(chars::escape_debug('\t')), U"\\t"},
      {drain(chars::escape_debug('"')), U"\\\""},
      {drain(chars::escape_debug(0x7F)), U"\\u{7f}"},
      {drain(chars::escape_debug_ext(0x301, false)), U"\u0301"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // The same escapes through Display, which must write what next() would yield.
  EXPECT_EQ(render("{}{}{}"_f, chars::escape_unicode(0x41), chars::escape_default('\r'),
                   chars::escape_debug(0x2028)),
            "\\u{41}\\r\\u{2028}");
}

TEST(Unicode, EscapeIteratorsCountSkipAndLast) {
  // len() is what next() will still yield, in every state.
  for (char32_t c : {U'\0', U'a', U'\n', U'\u00E9', U'\U0001F600', U'\U0010FFFF'}) {
    auto e = chars::escape_default(c);
    auto u = chars::escape_unicode(c);
    for (;;) {
      // Both lengths are read before anything moves, then compared with what a drained copy
      // yields, so e and u advance only in the condition below.
      usize n = e.len(), m = u.len();
      auto copy = e;
      EXPECT_EQ(n, drain(copy).size());
      auto ucopy = u;
      EXPECT_EQ(m, drain(ucopy).size());
      if (!e.next() && !u.next()) break;
    }
  }
  // Skipping from Backslash(x) and Char(x).
  auto b = chars::escape_default('\t');
  // nth(0) skips nothing and acts like next(), so two calls walk through both characters.
  EXPECT_EQ(b.nth(0), std::optional<char32_t>(U'\\'));
  EXPECT_EQ(b.nth(0), std::optional<char32_t>(U't'));
  EXPECT_EQ(b.next(), std::nullopt);
  b = chars::escape_default('\t');
  // Skipping the backslash and returning 't' uses up both characters, hence the length of 0.
  EXPECT_EQ(b.nth(1), std::optional<char32_t>(U't'));
  EXPECT_EQ(b.len(), 0u);
  b = chars::escape_default('\t');
  // Skipping past the end gives nothing and also exhausts the iterator; it must not stop on the
  // last character.
  EXPECT_EQ(b.nth(2), std::nullopt);
  EXPECT_EQ(b.next(), std::nullopt);
  auto a = chars::escape_default('a');
  EXPECT_EQ(a.nth(1), std::nullopt);
  EXPECT_EQ(a.next(), std::nullopt);
  auto x = chars::escape_default(0xE9);
  EXPECT_EQ(x.nth(3), std::optional<char32_t>(U'e'));
  EXPECT_EQ(drain(x), U"9}");

  EXPECT_EQ(chars::escape_default('\t').last(), std::optional<char32_t>(U't'));
  EXPECT_EQ(chars::escape_default('a').last(), std::optional<char32_t>(U'a'));
  EXPECT_EQ(chars::escape_unicode(0xE9).last(), std::optional<char32_t>(U'}'));
  // Once everything has been yielded, last() must give nothing and not the closing brace again.
  auto done = chars::escape_unicode(0);
  while (done.next()) {
  }
  EXPECT_EQ(done.last(), std::nullopt);
}

TEST(Unicode, EscapeDebugForms) {
  // The digit index counts down from the most significant digit: e9 has two digits, so it starts
  // at 1.
  auto u = chars::escape_unicode(0xE9);
  EXPECT_EQ(render("{:?}"_f, u),
            "EscapeUnicode { c: '\u00E9', state: Backslash, hex_digit_idx: 1 }");
  // Four steps take the backslash, 'u', '{' and 'e'. What is left starts with the digit '9', at
  // index 0.
  u.next();
  u.next();
  u.next();
  u.next();
  EXPECT_EQ(render("{:?}"_f, u), "EscapeUnicode { c: '\u00E9', state: Value, hex_digit_idx: 0 }");
  EXPECT_EQ(render("{:?}"_f, chars::escape_default('\n')),
            "EscapeDefault { state: Backslash('n') }");
  EXPECT_EQ(render("{:?}"_f, chars::escape_debug('a')),
            "EscapeDebug(EscapeDefault { state: Char('a') })");
  auto d = chars::escape_default('a');
  d.next();
  EXPECT_EQ(render("{:?}"_f, d), "EscapeDefault { state: Done }");
  // The character inside the Debug text is itself escaped, and a single digit means the index
  // starts at 0.
  EXPECT_EQ(render("{:?}"_f, chars::escape_default(0)),
            "EscapeDefault { state: Unicode(EscapeUnicode { c: '\\u{0}', state: Backslash, "
            "hex_digit_idx: 0 }) }");
}

TEST(Unicode, StrEscapes) {
  EXPECT_EQ(render("{}"_f, str::escape_debug("e\u0301")), "e\u0301");
  // The same mark is treated in two ways: at the start of the string it has no character to attach
  // to and is escaped, after 'e' it is kept.
  EXPECT_EQ(render("{}"_f, str::escape_debug("\u0301e\u0301")), "\\u{301}e\u0301");
  EXPECT_EQ(render("{}"_f, str::escape_debug("a\"\t\u00AD")), "a\\\"\\t\\u{ad}");
  EXPECT_EQ(render("{}"_f, str::escape_default("a\u00E9\n")), "a\\u{e9}\\n");
  EXPECT_EQ(render("{}"_f, str::escape_unicode("a\u00E9")), "\\u{61}\\u{e9}");
  EXPECT_EQ(render("{}"_f, str::escape_debug("")), "");
  // The string escapes can also be stepped with next(), not only displayed.
  EXPECT_EQ(drain(str::escape_default("\U0001F600")), U"\\u{1f600}");
}

TEST(Unicode, ByteEscape) {
  auto s = [](std::uint8_t b) { return render("{}"_f, ascii::escape_default(b)); };
  EXPECT_EQ(s(0x9D), "\\x9d");
  EXPECT_EQ(s(0x41), "A");
  EXPECT_EQ(s('\t'), "\\t");
  EXPECT_EQ(s('"'), "\\\"");
  EXPECT_EQ(s(0), "\\x00");
  EXPECT_EQ(s(0x7F), "\\x7f");
  auto e = ascii::escape_default(0xFF);
  EXPECT_EQ(e.len(), 4u);
  // Taking one character from the back must shorten what the front still yields: of \xff, \xf
  // remains.
  EXPECT_EQ(e.next_back(), std::optional<std::uint8_t>('f'));
  EXPECT_EQ(render("{}"_f, e), "\\xf");
}

TEST(Unicode, CharConversionAndEncoding) {
  // Both ends of the surrogate range are refused, and so is 0x110000, one past the last scalar
  // value.
  EXPECT_EQ(chars::from_u32(0xD800), std::nullopt);
  EXPECT_EQ(chars::from_u32(0xDFFF), std::nullopt);
  EXPECT_EQ(chars::from_u32(0x110000), std::nullopt);
  EXPECT_EQ(chars::from_u32(0x10FFFF), std::optional<char32_t>(0x10FFFF));
  auto e = chars::try_from(0x110000);
  // Stops the test here on success, since the lines below read the error.
  ASSERT_TRUE(e.is_err());
  // The message has 41 characters, so a width of 45 puts four spaces in front of it.
  EXPECT_EQ(render("{}|{:?}|{:>45}"_f, e.error(), e.error(), e.error()),
            "converted integer out of range for `char`|CharTryFromError(())|"
            "    converted integer out of range for `char`");
  EXPECT_EQ(e.error().description(), "converted integer out of range for `char`");
  // UTF-8 and UTF-16 lengths at every boundary; UTF-8 checked against the C++ literal.
  struct Case {
    char32_t c;
    std::string_view u8;
    std::u16string_view u16;
  };
  // The rows sit on both sides of each change of length: UTF-8 grows at 0x80, 0x800 and 0x10000,
  // UTF-16 only at 0x10000. U+0000 could not be a row in this form, because a view made from a
  // literal ends at the first zero.
  const Case cases[] = {
      {0x7F, "\x7F", u"\x7F"},
      {0x80, "\u0080", u"\u0080"},
      {0x7FF, "\u07FF", u"\u07FF"},
      {0x800, "\u0800", u"\u0800"},
      {0xFFFF, "\uFFFF", u"\uFFFF"},
      {0x10000, "\U00010000", u"\U00010000"},
      {0x1F600, "\U0001F600", u"\U0001F600"},
      {0x10FFFF, "\U0010FFFF", u"\U0010FFFF"},
  };
  for (const Case& c : cases) {
    char b8[4];
    char16_t b16[2];
    EXPECT_EQ(std::string_view(chars::encode_utf8(c.c, b8)), c.u8);
    auto s16 = chars::encode_utf16(c.c, b16);
    EXPECT_EQ(std::u16string_view(s16.data(), s16.size()), c.u16);
    // The length functions must agree with the encoders, as callers may use them to size a buffer.
    EXPECT_EQ(chars::len_utf8(c.c), c.u8.size());
    EXPECT_EQ(chars::len_utf16(c.c), c.u16.size());
  }
  EXPECT_EQ(utf8(U"\u00E9"), "\u00E9");
}
