// String: UTF-8 text on the growth rule, its character edits and checks, repeat, Display and
// Debug, and format() with its capacity estimate.
#include <tavo/string.hpp>

#include <cstring>
#include <limits>
#include <string>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using test::AllocCall;
using test::AllocLog;
using test::expect_panic;
using test::render;

// Largest usize. Adding it to a non-empty length wraps, so such a request has to fail as a
// capacity overflow before a size is worked out.
constexpr usize MAX = std::numeric_limits<usize>::max();

// Copies the bytes into a std::string, which gtest can compare and print and which does not depend
// on s staying alive.
std::string std_of(const String& s) {
  return std::string(s.view());
}

TEST(StringGrowth, OneByteAtATime) {
  // The log is declared before the strings in each test, so it is destroyed after them and its
  // leak check runs once their buffers are freed.
  AllocLog log;
  String s;
  EXPECT_EQ(s.capacity(), 0u);
  s.push('a');
  EXPECT_EQ(s.capacity(), 8u);
  // One byte is in already, so seven more fill the 8 exactly; the ninth byte below is the first
  // that has to grow.
  for (int i = 0; i < 7; ++i) s.push('b');
  EXPECT_EQ(s.capacity(), 8u);
  s.push('c');
  EXPECT_EQ(s.capacity(), 16u);
  s.push_str("0123456789abcdefghijklmnopqrstuvwxyz"); // 9 + 36 = 45 > 32: jumps to 45
  EXPECT_EQ(s.capacity(), 45u);
  EXPECT_EQ(s.len(), 45u);
  // The fields are kind, size, align and old size, all in bytes. There is no Dealloc entry because
  // s is still alive at the comparison.
  const std::vector<AllocCall> want = {
      {AllocCall::Alloc, 8, 1, 0},
      {AllocCall::Realloc, 16, 1, 8},
      {AllocCall::Realloc, 45, 1, 16},
  };
  EXPECT_EQ(log.calls, want);
}

TEST(StringGrowth, ExactCopiesAndClones) {
  AllocLog log;
  String a("hello");
  EXPECT_EQ(a.capacity(), 5u);
  // Needs 5 + 6 = 11 bytes; doubling 5 gives only 10, so the capacity goes straight to 11.
  a.push_str(" world");
  String b = a.clone();
  EXPECT_EQ(b.capacity(), b.len());
  // clone_from keeps the destination's buffer when it is large enough.
  String big = String::with_capacity(64);
  // Drops the allocation made by with_capacity, so an empty log below means that clone_from itself
  // asked for nothing.
  log.clear_calls();
  big.clone_from(a);
  big.clone_from(Str("xy"));
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(big, "xy");
  // The source lies inside the buffer being overwritten, so the bytes must be moved in a way that
  // tolerates overlap. Of "xy", the range 1..2 is "y".
  big.clone_from(big.as_str().slice_unchecked(1, 2)); // from itself
  EXPECT_EQ(big, "y");
  String moved = std::move(a);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_TRUE(a.is_empty());
  // The buffer went to the new owner. Had it stayed with both, it would be freed twice and the log
  // would report a block that is not live.
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(moved, "hello world");
  moved.shrink_to_fit();
  EXPECT_EQ(moved.capacity(), 11u);
  moved.clear();
  moved.shrink_to_fit();
  EXPECT_EQ(moved.capacity(), 0u);
  // With no buffer the data pointer is not null but the alignment of a byte, 1, so it must never
  // be dereferenced or freed.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved.data()), 1u);
  // b has a capacity of 11, so 100 would be growth, which shrink_to refuses with a panic instead
  // of ignoring it.
  auto r = expect_panic([&] { b.shrink_to(100); });
  EXPECT_EQ(r.message, "Tried to shrink to a larger capacity");
  // 11 + MAX wraps, and the fallible form returns that as an error value where others panic.
  auto e = b.try_reserve(MAX);
  ASSERT_TRUE(e.is_err());
  EXPECT_TRUE(e.error().is_capacity_overflow());
}

// The rows sit on both sides of each change in encoded length: two bytes from U+0080, three from
// U+0800, four from U+10000. Each one goes in through push and through StringWriter, which must
// agree, and then comes back out through pop.
TEST(StringText, PushEncodesUtf8) {
  AllocLog log;
  struct Case {
    char32_t c;
    const char8_t* utf8;
  } cases[] = {
      {U'a', u8"a"},
      {U'\u007F', u8"\u007F"},
      {U'\u0080', u8"\u0080"},
      {U'é', u8"é"},
      {U'\u07FF', u8"\u07FF"},
      {U'\u0800', u8"\u0800"},
      {U'\uFFFD', u8"\uFFFD"},
      {U'\uFFFF', u8"\uFFFF"},
      {U'\U00010000', u8"\U00010000"},
      {U'😀', u8"😀"},
      {U'\U0010FFFF', u8"\U0010FFFF"},
      // No scalar values: replaced, so the text stays UTF-8.
      {char32_t(0xD800), u8"\uFFFD"},
      {char32_t(0xDFFF), u8"\uFFFD"},
      {char32_t(0x110000), u8"\uFFFD"},
      {char32_t(0xFFFFFFFF), u8"\uFFFD"},
  };
  for (const Case& c : cases) {
    String s;
    s.push(c.c);
    EXPECT_EQ(std_of(s), reinterpret_cast<const char*>(c.utf8)) << std::hex << unsigned(c.c);
    String w;
    StringWriter sink(w);
    EXPECT_TRUE(sink.write_char(c.c).is_ok());
    EXPECT_EQ(w, s);
    // pop decodes the last character, so a scalar value returns unchanged. 0xD800 fails both
    // halves of the condition, as does 0x110000, and so U+FFFD is expected, the character that was
    // really stored.
    EXPECT_EQ(s.pop(), std::optional<char32_t>(
                           c.c < 0xD800 || (c.c > 0xDFFF && c.c < 0x110000) ? c.c : U'\uFFFD'));
    EXPECT_TRUE(s.is_empty());
  }
}

// Positions are byte offsets, not character counts: é and ß take two bytes and 😀 takes four.
TEST(StringText, CharacterEdits) {
  AllocLog log;
  String s("aé😀z");
  EXPECT_EQ(s.remove(1), U'é');
  EXPECT_EQ(s, "a😀z");
  s.insert(1, U'ß');
  s.insert_str(0, "<");
  s.insert_str(s.len(), ">");
  EXPECT_EQ(s, "<aß😀z>");
  // s is 10 bytes long here and becomes 20. The argument views the buffer that growth replaces, so
  // its bytes must be taken before the old block is gone.
  s.insert_str(1, s); // from itself, across a reallocation
  EXPECT_EQ(s, "<<aß😀z>aß😀z>");
  // The first nine bytes are 1 + 1 + 1 + 2 + 4, ending right after the emoji, so 9 is a character
  // boundary.
  String tail = s.split_off(9);
  EXPECT_EQ(s, "<<aß😀");
  EXPECT_EQ(tail, "z>aß😀z>");
  s.truncate(5);
  EXPECT_EQ(s, "<<aß");
  // A length past the end changes nothing and does not reach the boundary check.
  s.truncate(100);
  EXPECT_EQ(s, "<<aß");
  String t = String("x") + "yz";
  t += U'!';
  t += "?";
  EXPECT_EQ(t, "xyz!?");
  EXPECT_LT(String("abc"), String("abd"));
  // The first differing byte decides, so "b" is greater although it is shorter.
  EXPECT_GT(String("b"), Str("abc"));
}

TEST(StringText, BoundaryChecks) {
  AllocLog log;
  String s("aé"); // é is bytes 1..3
  // The truncate call must stay on the line directly below, because the reported line is compared
  // with line + 1.
  const int line = __LINE__;
  auto r = expect_panic([&] { s.truncate(2); });
  EXPECT_EQ(r.message, "assertion failed: self.is_char_boundary(new_len)");
  EXPECT_EQ(r.line, unsigned(line + 1));
  r = expect_panic([&] { s.insert(2, U'x'); });
  EXPECT_EQ(r.message, "assertion failed: self.is_char_boundary(idx)");
  // An offset past the end fails the same check as one inside a character; it has no message of
  // its own.
  r = expect_panic([&] { s.insert_str(9, "x"); });
  EXPECT_EQ(r.message, "assertion failed: self.is_char_boundary(idx)");
  r = expect_panic([&] { (void)s.split_off(2); });
  EXPECT_EQ(r.message, "assertion failed: self.is_char_boundary(at)");
  // Offset 3 is the length. That is a valid boundary, but no character starts there, hence a
  // message different from the one for offset 2.
  r = expect_panic([&] { (void)s.remove(3); });
  EXPECT_EQ(r.message, "cannot remove a char from the end of a string");
  r = expect_panic([&] { (void)s.remove(2); });
  EXPECT_EQ(r.message,
            "byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3) of `aé`");
  // The checks run before any byte is moved, so a caller that catches the panic still holds the
  // old text.
  EXPECT_EQ(s, "aé");
}

// The result is sized once from length times count, 2 * 5 = 10, rather than by the growth rule,
// which would give 16.
TEST(StringText, Repeat) {
  AllocLog log;
  String r = repeat("ab", 5);
  EXPECT_EQ(r, "ababababab");
  EXPECT_EQ(r.capacity(), 10u);
  log.clear_calls();
  String none = repeat("ab", 0);
  EXPECT_TRUE(none.is_empty());
  EXPECT_TRUE(log.calls.empty());
  // MAX is a multiple of 3, so the product is MAX + 3 and wraps to 2. Without an overflow check
  // that would pass as a tiny request.
  auto p = expect_panic([] { (void)repeat("abc", MAX / 3 + 1); });
  EXPECT_EQ(p.message, "capacity overflow");
}

TEST(StringFmt, DisplayPadsAndDebugEscapes) {
  AllocLog log;
  const String s("a\"b\n\u00e9");
  EXPECT_EQ(render("[{}]"_f, s), "[a\"b\n\u00e9]");
  EXPECT_EQ(render("[{:>6}]"_f, String("ab")), "[    ab]");
  // Precision counts characters: the two-byte é is kept whole and only the x is dropped.
  EXPECT_EQ(render("[{:.1}]"_f, String("\u00e9x")), "[\u00e9]");
  // Debug adds the quotes and escapes the inner quote and the newline, but leaves the printable é
  // as it is.
  EXPECT_EQ(render("{:?}"_f, s), "\"a\\\"b\\n\u00e9\"");
  EXPECT_EQ(render("{:?}"_f, String()), "\"\"");
  EXPECT_EQ(to_string(42), "42");
}

// Pieces of the given total length with the given first piece, and n arguments.
struct Shape {
  const char* name;
  std::vector<usize> pieces;
  // Only whether this is zero affects the expected estimate; the rows with one and with two
  // arguments follow the same rule.
  usize args;
  usize want;
};

// Without arguments the estimate is the total length of the pieces. With arguments it is twice the
// total, except that it is 0 when the first piece is empty and the total is below 16: {0, 15}
// gives 0 and {0, 16} gives 32.
TEST(Format, CapacityEstimate) {
  // The smallest value whose double wraps: twice this is MAX + 1. The estimate then falls back to
  // 0 instead of failing.
  const usize huge = MAX / 2 + 1;
  const Shape shapes[] = {
      {"no arguments: the total", {4, 6}, 0, 10},
      {"empty first piece, below 16: nothing", {0, 10}, 1, 0},
      {"empty first piece, 15", {0, 15}, 2, 0},
      {"empty first piece, 16: doubled", {0, 16}, 1, 32},
      {"first piece not empty: doubled", {1, 19}, 1, 40},
      {"total 20: doubled", {20}, 1, 40},
      {"doubling overflows", {huge}, 1, 0},
      {"nothing at all", {}, 0, 0},
  };
  // The huge piece claims far more bytes than this array has, so nothing in the test may read the
  // contents of a piece.
  static const char text[20] = {};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    std::vector<Str> pieces;
    for (usize n : s.pieces) pieces.push_back(Str::from_utf8_unchecked(text, n)); // lengths only
    const int v = 0;
    std::vector<fmt::ArgumentV1> args(s.args, fmt::display_arg(v));
    EXPECT_EQ(fmt::estimated_capacity(fmt::Arguments(pieces, args)), s.want);
  }
}

// format() must give exactly what writing into a String of the estimated capacity gives (the
// same text and, by the growth rule, the same capacity), whichever way the text arrives.
template <fmt::detail::Lit S, class... A>
void expect_as_if_grown(fmt::Template<S>, const A&... a) {
  // Bound once and used for both renderings, so the reference string and format() see the same
  // pieces and arguments.
  auto b = fmt::Template<S>::bind(a...);
  String grown = String::with_capacity(fmt::estimated_capacity(b.arguments()));
  StringWriter w(grown);
  ASSERT_TRUE(fmt::write(w, b.arguments()).is_ok());
  const String got = format(b.arguments());
  EXPECT_EQ(got, grown);
  // Equal text is not enough: callers can observe the capacity, so a shortcut inside format() must
  // end at the same number as stepwise growth.
  EXPECT_EQ(got.capacity(), grown.capacity()) << std_of(grown);
}

// The cases cover estimates of zero and above, no arguments at all, empty output, and results from
// a few bytes to 906, the latter from three 300-byte arguments and 6 bytes of brackets.
TEST(Format, SameStringAsGrowingFromTheEstimate) {
  AllocLog log;
  const std::string long_text(300, 'x');
  // Only views long_text, which therefore has to outlive the calls below.
  const Str long_str(long_text);
  expect_as_if_grown("{} is not much"_f, 7);
  expect_as_if_grown("x = {}, and that is plenty"_f, 7);
  expect_as_if_grown("just text {{}}"_f);
  expect_as_if_grown(""_f);
  expect_as_if_grown("{}"_f, Str(""));
  expect_as_if_grown("{:?} {}"_f, Str("tab\t \u00e9 \U0001F600 \"q\""), U'\U0001F600');
  expect_as_if_grown("{:\u00e9>300}|"_f, 1);       // 299 two-byte fill characters, one at a time
  expect_as_if_grown("{:>255}{}"_f, 1, U'\u00e9'); // a character that crosses the stack's end
  expect_as_if_grown("[{}][{}][{}]"_f, long_str, long_str, long_str);
  expect_as_if_grown("ab{}"_f, long_str);
}

TEST(Format, ShortResultsAllocateOnceAtTheirFinalCapacity) {
  AllocLog log;
  const int x = 7;
  String a = format("{} is not much"_f, x);
  EXPECT_EQ(a, "7 is not much");
  // Growing in place would log two calls, 8 bytes for the digit and then 16 for all 13 bytes. One
  // Alloc of the final capacity shows that the length was known first.
  EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Alloc, a.capacity(), 1, 0}}));
  log.clear_calls();
  String b = format("x = {}, and that is plenty"_f, x); // room for twice the pieces
  // The pieces are 4 and 20 bytes, so the estimate is 48, and the 25 bytes of text fit without
  // another call.
  const usize doubled = 2 * (std::strlen("x = ") + std::strlen(", and that is plenty"));
  EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Alloc, doubled, 1, 0}}));
  EXPECT_EQ(b.capacity(), doubled);
  log.clear_calls();
  String c = format("just text {{}}"_f);
  EXPECT_EQ(c, "just text {}");
  // No arguments means that the estimate is the exact length, so no byte is spare.
  EXPECT_EQ(c.capacity(), c.len());
  String d = format(""_f);
  EXPECT_EQ(d.capacity(), 0u);
  EXPECT_EQ(format("{:>5}|{:?}|{:#x}"_f, 42, Str("q"), 255u), "   42|\"q\"|0xff");
}

// Reports an error although the destination could take the text, which separates a failing
// operation from a failing write.
struct Failing {
  fmt::Result fmt_display(fmt::Formatter&) const { return fmt::Error{}; }
};

TEST(Format, AnOperationsErrorPanics) {
  AllocLog log;
  // format() returns a String and has no Result to carry the error, so it has to panic.
  auto r = expect_panic([] { (void)format("a {} b"_f, Failing{}); });
  EXPECT_EQ(r.message, "a formatting trait implementation returned an error: Error");
}

// push_fmt appends without a result to test; the panic of a failing operation is format()'s,
// and what was expanded before the failure stays appended.
TEST(Format, PushFmtAppendsAndPanicsLikeFormat) {
  static_assert(std::is_void_v<decltype(std::declval<String&>().push_fmt("{}"_f, 1))>);
  String s("n:");
  s.push_fmt(" {}"_f, 1);
  // The width counts characters, so é gets three fill spaces after the literal one: four in a row
  // in the expected text.
  s.push_fmt(" {:?} {:>4}|{:#x}"_f, Vec<int>{2, 3}, Str("é"), 255u);
  s.push_fmt(""_f);
  s.push_fmt(" {{}}"_f);
  EXPECT_EQ(s, "n: 1 [2, 3]    é|0xff {}");
  // The same text as the Result-returning form gives.
  String t("n:");
  EXPECT_TRUE(fmt::write_to(t, " {}"_f, 1).is_ok());
  EXPECT_TRUE(fmt::write_to(t, " {:?} {:>4}|{:#x}"_f, Vec<int>{2, 3}, Str("é"), 255u).is_ok());
  EXPECT_TRUE(fmt::write_to(t, " {{}}"_f).is_ok());
  EXPECT_EQ(s, t);
  String u("kept");
  auto r = expect_panic([&] { u.push_fmt(" a {} b"_f, Failing{}); });
  EXPECT_EQ(r.message, "a formatting trait implementation returned an error: Error");
  // The piece " a " was written before the argument failed; " b" comes after it and is never
  // reached.
  EXPECT_EQ(u, "kept a ");
}

TEST(Format, WriteToAppends) {
  AllocLog log;
  String s("n:");
  EXPECT_TRUE(fmt::write_to(s, " {}"_f, 1).is_ok());
  EXPECT_TRUE(fmt::write_to(s, " {:?}"_f, Vec<int>{2, 3}).is_ok());
  EXPECT_EQ(s, "n: 1 [2, 3]");
}

} // namespace
