// Owned strings from bytes and UTF-16, the copy-on-write lossy result, the error values' texts,
// and whole-string case conversion with the final-sigma rule.
#include <tavo/string/utf8.hpp>

#include <string>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;

namespace {

Vec<u8> vec_of(std::string_view s) {
  Vec<u8> v;
  for (char c : s) v.push(static_cast<u8>(c));
  return v;
}

// The span refers to the caller's bytes, so they have to outlive it; the literals used in these
// tests do.
std::span<const u8> span_of(std::string_view s) {
  return {reinterpret_cast<const u8*>(s.data()), s.size()};
}

} // namespace

TEST(StringUtf8, FromUtf8TakesTheVectorOverOrGivesItBack) {
  Vec<u8> v = vec_of("h\u00e9llo");
  // Remembered before the move: finding the same address in the string afterwards proves that the
  // buffer was taken over and not copied.
  const u8* p = v.data();
  auto ok = string::from_utf8(std::move(v));
  ASSERT_TRUE(ok.is_ok());
  EXPECT_EQ(ok->as_str(), Str("h\u00e9llo"));
  EXPECT_EQ(reinterpret_cast<const u8*>(ok->data()), p);

  // C3 opens a two-byte character that the input ends without finishing. The error therefore has
  // no length, since more input could still complete it, and the valid part ends at 2.
  Vec<u8> bad = vec_of("ab\xC3");
  const u8* q = bad.data();
  auto err = string::from_utf8(std::move(bad));
  ASSERT_TRUE(err.is_err());
  EXPECT_EQ(err.error().utf8_error(), str::Utf8Error(2, std::nullopt));
  EXPECT_EQ(render("{}"_f, err.error()), "incomplete utf-8 byte sequence from index 2");
  EXPECT_EQ(render("{:?}"_f, err.error()),
            "FromUtf8Error { bytes: [97, 98, 195], error: Utf8Error { valid_up_to: 2, error_len: "
            "None } }");
  EXPECT_EQ(err.error().description(), "invalid utf-8");
  EXPECT_EQ(err.error().as_bytes().size(), 3u);
  // Even after a failure the caller gets the original allocation back, not a copy of it.
  Vec<u8> back = std::move(err).error().into_bytes();
  EXPECT_EQ(back.data(), q);
}

TEST(StringUtf8, LossyBorrowsValidInputAndCopiesBrokenInput) {
  std::string_view valid = "caf\u00e9";
  auto a = string::from_utf8_lossy(span_of(valid));
  EXPECT_TRUE(a.is_borrowed());
  // The result points at the input itself, so the input must live at least as long.
  EXPECT_EQ(a.as_ref().data(), valid.data());
  // Empty input is valid text and must not turn into an owned string.
  auto e = string::from_utf8_lossy(span_of(""));
  EXPECT_TRUE(e.is_borrowed());
  EXPECT_EQ((*e).len(), 0u);

  struct Case {
    std::string_view in, want;
  };
  // A sequence that begins correctly and is cut short becomes one U+FFFD, as with E2 82 and F0 9F
  // 98. Bytes that cannot belong together count one by one: A0 is not allowed after ED, so ED A0
  // 80 gives three. The first literal is split because the A would otherwise be read as part of
  // the hex escape.
  const Case cases[] = {
      {"a\xE2\x82"
       "A",
       "a\uFFFDA"},
      {"\xC0\x80", "\uFFFD\uFFFD"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xED\xA0\x80x", "\uFFFD\uFFFD\uFFFDx"},
      {"\xFF\xFE\xFD", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    auto r = string::from_utf8_lossy(span_of(c.in));
    EXPECT_TRUE(r.is_owned());
    EXPECT_EQ(std::string_view(*r), c.want);
    // One buffer of the input's size, grown only when 1-byte errors each became three bytes.
    String s = std::move(r).into_owned();
    EXPECT_GE(s.capacity(), c.in.size());
  }
  auto r = string::from_utf8_lossy(span_of("x\x80"));
  EXPECT_EQ(render("{}|{:?}"_f, r, r), "x\uFFFD|\"x\uFFFD\"");
  // A three-byte broken run becomes three bytes: exactly the input length, no growth.
  EXPECT_EQ(string::from_utf8_lossy(span_of("ab\xF0\x9F\x98"
                                            "cd"))
                .into_owned()
                .capacity(),
            7u);
}

TEST(StringUtf8, FromUtf16) {
  std::u16string_view ok = u"h\u00e9\U0001F600";
  auto s = string::from_utf16(std::span<const char16_t>(ok.data(), ok.size()));
  ASSERT_TRUE(s.is_ok());
  EXPECT_EQ(s->as_str(), Str("h\u00e9\U0001F600"));
  // D83D needs a trail unit next and finds b instead. The literal is split so that the b is not
  // taken as another hex digit.
  std::u16string_view bad = u"a\xD83D"
                            "b";
  auto e = string::from_utf16(std::span<const char16_t>(bad.data(), bad.size()));
  ASSERT_TRUE(e.is_err());
  // The message has 36 characters, so a width of 40 puts four spaces in front: the error's Display
  // obeys the padding.
  EXPECT_EQ(render("{}|{:?}|{:>40}"_f, e.error(), e.error(), e.error()),
            "invalid utf-16: lone surrogate found|FromUtf16Error(())|"
            "    invalid utf-16: lone surrogate found");
  EXPECT_EQ(e.error().description(), "invalid utf-16");
  // The lossy form replaces just the lone surrogate and goes on with the b behind it.
  EXPECT_EQ(string::from_utf16_lossy(std::span<const char16_t>(bad.data(), bad.size())).as_str(),
            Str("a\uFFFDb"));
}

TEST(StringUtf8, CaseConversionAndFinalSigma) {
  struct Case {
    Str in, lower, upper;
  };
  // Σ becomes the final ς when a cased letter stands before it and none after it; alone, or after
  // a space, it becomes σ. The last rows change length: ß turns into SS, İ into i and a combining
  // dot, and the ligature U+FB00 into FF, so the output cannot be written over the input character
  // by character.
  const Case cases[] = {
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", "\u039F\u0394\u039F\u03A3"},
      {"\u03A3", "\u03C3", "\u03A3"},
      {"\u0391\u03A3.", "\u03B1\u03C2.", "\u0391\u03A3."},
      // Case-ignorable characters are skipped on both sides; a cased letter after keeps σ.
      {"\u0391'\u03A3'", "\u03B1'\u03C2'", "\u0391'\u03A3'"},
      {"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1", "\u0391\u03A3\u0391"},
      {". \u03A3", ". \u03C3", ". \u03A3"},
      {"Stra\u00DFe \u0130", "stra\u00DFe i\u0307", "STRASSE \u0130"},
      {"\u1F80\uFB00", "\u1F80\uFB00", "\u1F08\u0399FF"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str::to_lowercase(c.in).as_str(), c.lower) << std::string_view(c.in);
    EXPECT_EQ(str::to_uppercase(c.in).as_str(), c.upper) << std::string_view(c.in);
  }
  // Sized to the input first.
  EXPECT_GE(str::to_uppercase("abc").capacity(), 3u);
}
