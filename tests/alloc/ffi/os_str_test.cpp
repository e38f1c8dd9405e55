// OS strings: conversions that give the input back, byte comparison, ASCII tests and case
// changes at every alignment against a byte-at-a-time reference, and the Display and Debug forms.
#include <tavo/ffi/c_str.hpp>
#include <tavo/ffi/os_str.hpp>

#include <string>

#include "core/support.hpp"

namespace tavo::ffi {
namespace {

using namespace tavo::literals;
using namespace std::string_view_literals;
using test::expect_panic;
using test::render;

// Passes text and arbitrary bytes through the owned and the borrowed OS string and checks the
// bytes, text, errors and formatted output that come back. One helper wraps a view as an OsStr,
// the other copies result bytes into a std::string for comparison. The ASCII operations are
// compared with lambdas that change one character at a time, over many offsets and lengths of one
// base text. Comparison and Debug run on both the owned and the borrowed form, which must agree.
OsStr os(std::string_view s) {
  return OsStr(s);
}
// The length comes from the span, so the bytes need neither a terminator nor valid UTF-8.
std::string str_of(std::span<const u8> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(OsString, ConversionsMoveOrGiveBack) {
  String text(Str("h\u00e9"));
  // Noted before the move, so that equality later shows the same buffer travelling into the
  // OsString and back.
  const char* p = text.data();
  OsString s(std::move(text));
  EXPECT_EQ(reinterpret_cast<const char*>(s.as_bytes().data()), p);
  auto back = std::move(s).into_string();
  ASSERT_TRUE(back.is_ok());
  EXPECT_EQ(back.value().data(), p); // no copy either way
  EXPECT_EQ(back.value(), Str("h\u00e9"));

  // 0x80 is a continuation byte with no lead byte before it, so the conversion to String fails and
  // the error carries the original bytes.
  OsString bad = OsString(os("\x66\x80"sv));
  auto e = std::move(bad).into_string();
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(str_of(e.error().as_bytes()), "\x66\x80");

  EXPECT_EQ(os("abc").to_str(), std::optional<Str>(Str("abc")));
  EXPECT_EQ(os("a\xff"sv).to_str(), std::nullopt);
  EXPECT_TRUE(os("abc").to_string_lossy().is_borrowed());
  EXPECT_EQ(os("a\xff"
               "b"sv)
                .to_string_lossy()
                .as_ref(),
            Str("a\uFFFDb"));
  // A three-byte sequence cut off after two bytes becomes one replacement character, not one for
  // each byte.
  EXPECT_EQ(os("\xe2\x82"sv).to_string_lossy().as_ref(), Str("\uFFFD"));
  EXPECT_EQ(os("xyz").len(), 3u);
  EXPECT_TRUE(OsStr().is_empty());
  EXPECT_EQ(str_of(std::move(OsString::from_str("v")).into_vec().as_slice()), "v");
}

TEST(OsString, EditsAndCapacity) {
  OsString s = OsString::with_capacity(10);
  EXPECT_GE(s.capacity(), 10u);
  s.push(os("ab"));
  s += os("\xff"sv);
  EXPECT_EQ(str_of(s.as_bytes()), "ab\xff");
  s.shrink_to_fit();
  EXPECT_EQ(s.capacity(), 3u);
  // The capacity is 3 at this point, so a minimum of 4 would be growth and panics.
  auto p = expect_panic([&] { s.shrink_to(4); });
  EXPECT_EQ(p.message, "Tried to shrink to a larger capacity");
  // Room for 5 more after the 3 bytes held gives exactly 8.
  s.reserve_exact(5);
  EXPECT_EQ(s.capacity(), 8u);
  s.shrink_to(5);
  EXPECT_EQ(s.capacity(), 5u);
  EXPECT_EQ(std::move(s).into_boxed_os_str().len(), 3u);

  OsString t = OsString::from_str("a longer target");
  os("short").clone_into(t);
  EXPECT_EQ(t, "short");
  OsString u = OsString::from_str("ab");
  u = OsString::from_str("abcdef");
  EXPECT_EQ(u, Str("abcdef"));
  u.clear();
  EXPECT_TRUE(u.is_empty());
}

TEST(OsStr, ComparesAsBytes) {
  // 0x7f before 0x80 requires unsigned comparison, and the last row shows that a NUL is an
  // ordinary byte here.
  const struct {
    std::string_view a, b;
    std::strong_ordering order;
  } cases[] = {
      {"", "", std::strong_ordering::equal},
      {"a", "ab", std::strong_ordering::less},
      {"\x7f"sv, "\x80"sv, std::strong_ordering::less},
      {"b", "a\xff"sv, std::strong_ordering::greater},
      {"a\0b"sv, "a\0b"sv, std::strong_ordering::equal},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE((os(c.a) <=> os(c.b)) == c.order);
    EXPECT_EQ(os(c.a) == os(c.b), c.order == std::strong_ordering::equal);
    const OsString owned(os(c.a));
    EXPECT_EQ(owned == os(c.b), c.order == std::strong_ordering::equal);
    EXPECT_TRUE((owned <=> OsString(os(c.b))) == c.order);
  }
  EXPECT_TRUE(OsString::from_str("x") == "x");
  EXPECT_TRUE(OsString::from_str("x") == Str("x"));
  EXPECT_FALSE(OsString::from_str("x") == "xy");
}

// Every start offset and length up to 40 bytes, with a non-ASCII byte at each position.
TEST(OsStr, AsciiOperationsAtEveryAlignment) {
  // The characters @ [ ` and { are the direct neighbours of A, Z, a and z in ASCII, so a range
  // test that is off by one would change them. At 54 characters the text is long enough for every
  // offset up to 8 with the full 40 bytes.
  const std::string base = "Hello, World! [@`{] az AZ 09 The Quick Brown Fox Jumps";
  // Takes its argument by value and edits the copy. Upper and lower case lie 32 apart in ASCII: A
  // is 65, a is 97.
  auto lower_ref = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
  };
  auto upper_ref = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  };
  // Starts 0 to 7 give every remainder modulo 8 for the address, whatever the alignment of the
  // buffer itself.
  for (usize start = 0; start < 9; ++start) {
    for (usize len = 0; start + len <= base.size() && len <= 40; ++len) {
      const std::string piece = base.substr(start, len);
      const OsStr s(std::string_view(base).substr(start, len));
      EXPECT_TRUE(s.is_ascii());
      EXPECT_EQ(str_of(s.to_ascii_lowercase().as_bytes()), lower_ref(piece));
      EXPECT_EQ(str_of(s.to_ascii_uppercase().as_bytes()), upper_ref(piece));
      EXPECT_TRUE(s.eq_ignore_ascii_case(OsStr(std::string_view(upper_ref(piece)))));
      for (usize k = 0; k < len; ++k) {
        std::string bad = base;
        // With k at most 39 the byte runs from 0xC1 to 0xE8. From k = 32 on its low seven bits
        // spell a to h, so an upper-casing that ignored the high bit would show.
        bad[start + k] = char(0xC1 + (k % 0x3E)); // high bit set; never touched by case changes
        // The view points into bad, which therefore has to be declared first and live through the
        // checks.
        const OsStr b(std::string_view(bad).substr(start, len));
        EXPECT_FALSE(b.is_ascii()) << start << " " << len << " " << k;
        EXPECT_EQ(str_of(b.to_ascii_uppercase().as_bytes()), upper_ref(bad.substr(start, len)));
      }
    }
  }
  EXPECT_FALSE(os("ab").eq_ignore_ascii_case(os("abc")));
  // The two bytes differ by 32 just like a pair of ASCII letters, but neither is ASCII, so they
  // must not match.
  EXPECT_FALSE(os("\xc9"sv).eq_ignore_ascii_case(os("\xe9"sv)));
}

TEST(OsStr, DisplayAndDebug) {
  // Debug escapes each invalid byte, while Display writes one U+FFFD for each invalid sequence:
  // the cut-off E2 82 gives two escapes but one replacement. ED A0 80 encodes a surrogate, which
  // UTF-8 forbids, and gives three.
  const struct {
    std::string_view in;
    const char* debug;
    const char* display;
  } cases[] = {
      {"a\xff"
       "b"sv,
       R"("a\xFFb")", "a\uFFFDb"},
      {"\n\x0a"sv, R"("\n\n")", "\n\n"},
      {"a\xe2\x82\x0a"sv, R"("a\xE2\x82\n")", "a\uFFFD\n"},
      {"\t'\"\\"sv, R"("\t\'\"\\")", "\t'\"\\"},
      {"\xc3\xa9\xcc\x81 \x7f"sv, R"("é\u{301} \u{7f}")", "\u00e9\u0301 \x7f"},
      {"\xed\xa0\x80"sv, R"("\xED\xA0\x80")", "\uFFFD\uFFFD\uFFFD"},
      {""sv, R"("")", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render("{:?}"_f, os(c.in)), c.debug) << c.in;
    EXPECT_EQ(render("{:?}"_f, OsString(os(c.in))), c.debug);
    EXPECT_EQ(render("{}"_f, os(c.in)), c.display);
  }
  // The same broken byte is upper case here and lower case in a C string.
  EXPECT_EQ(render("{:?}"_f, CString::make(os("\xff"sv).as_bytes()).value()), R"("\xff")");
  // Width and fill only for valid text.
  EXPECT_EQ(render("{:>5}"_f, os("ab")), "   ab");
  // Two characters come out although the width is 5, since broken text is written without padding.
  EXPECT_EQ(render("{:>5}"_f, os("a\xff"sv)), "a\uFFFD");
}

} // namespace
} // namespace tavo::ffi
