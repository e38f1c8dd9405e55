// The panic entry points and macros (each message exactly, reported at the caller's location
// with the placeholder payload), text slicing failures, and the formatting of Location and
// PanicInfo.
#include <tavo/panic.hpp>

#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using test::expect_panic;
using test::render;

// A value whose Debug form is E.
struct DebugE {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("E"); }
};

// The row that prints this value expects 18446744073709551615, which is 2^64 - 1, so the table
// assumes a 64-bit usize.
constexpr usize MAX = std::numeric_limits<usize>::max();

// One call and the text it must give. raise is a plain function pointer, so a row's lambda cannot
// capture: whatever it formats has to be a local inside it, and the location arrives as a
// parameter.
struct EntryCase {
  const char* name;
  void (*raise)(const Location&);
  const char* expected;
};

// Argument order and text order can differ, so the rows use unequal numbers to show up a swap.
// panic_bounds_check(5, 3) takes the index first but prints the len first; len_mismatch_fail(3, 5)
// takes the destination length first but prints the source's 5 first.
const EntryCase ENTRY_CASES[] = {
    {"panic", [](const Location& l) { panicking::panic("boom", l); }, "boom"},
    {"panic keeps braces as text", [](const Location& l) { panicking::panic("a {} b", l); },
     "a {} b"},
    {"panic_fmt",
     [](const Location& l) {
       // The width in {:>3} pads 2 on the left to three characters, hence the two spaces after
       // "y=" in the expected text.
       int x = 1, y = 2;
       auto b = fmt::Template<"x={} y={:>3}">::bind(x, y);
       panicking::panic_fmt(b.arguments(), l);
     },
     "x=1 y=  2"},
    {"bounds check: len first", [](const Location& l) { panicking::panic_bounds_check(5, 3, l); },
     "index out of bounds: the len is 3 but the index is 5"},
    {"bounds check: full machine word",
     [](const Location& l) { panicking::panic_bounds_check(MAX, 0, l); },
     "index out of bounds: the len is 0 but the index is 18446744073709551615"},
    {"slice 2..1 of 4", [](const Location& l) { slice::index::slice_index_order_fail(2, 1, l); },
     "slice index starts at 2 but ends at 1"},
    {"slice 0..7 of 4", [](const Location& l) { slice::index::slice_end_index_len_fail(7, 4, l); },
     "range end index 7 out of range for slice of length 4"},
    {"slice 5.. of 4", [](const Location& l) { slice::index::slice_start_index_len_fail(5, 4, l); },
     "range start index 5 out of range for slice of length 4"},
    {"slice start overflow",
     [](const Location& l) { slice::index::slice_start_index_overflow_fail(l); },
     "attempted to index slice from after maximum usize"},
    {"slice end overflow",
     [](const Location& l) { slice::index::slice_end_index_overflow_fail(l); },
     "attempted to index slice up to maximum usize"},
    {"str end overflow", [](const Location& l) { str::traits::str_index_overflow_fail(l); },
     "attempted to index str up to maximum usize"},
    {"len mismatch: source first", [](const Location& l) { slice::len_mismatch_fail(3, 5, l); },
     "source slice length (5) does not match destination slice length (3)"},
    {"expect_failed", [](const Location& l) { option::expect_failed("m", l); }, "m"},
    {"expect_none_failed",
     [](const Location& l) { option::expect_none_failed("m", fmt::debug_arg(DebugE{}), l); },
     "m: E"},
    {"unwrap_failed",
     [](const Location& l) { result::unwrap_failed("m", fmt::debug_arg(DebugE{}), l); }, "m: E"},
    {"unwrap_failed uses the error's Debug",
     [](const Location& l) {
       // unwrap_failed puts the ": " between message and error, and the Debug form of a Str brings
       // its own quotes. The expected text therefore ends in a quoted word, unlike the bare E of
       // the rows above.
       result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(Str("no")), l);
     },
     "called `Result::unwrap()` on an `Err` value: \"no\""},
    {"assert_failed ==",
     [](const Location& l) {
       // The first argument picks the operator in the text: true gives ==, false gives !=. A null
       // detail pointer ends the message right after the right-hand value.
       panicking::assert_failed(true, fmt::debug_arg(1), fmt::debug_arg(2), nullptr, l);
     },
     "assertion failed: `(left == right)`\n  left: `1`,\n right: `2`"},
    {"assert_failed !=",
     [](const Location& l) {
       // The operands are equal because that is when a != check fails; both sides are still
       // printed.
       panicking::assert_failed(false, fmt::debug_arg(Str("a")), fmt::debug_arg(Str("a")), nullptr,
                                l);
     },
     "assertion failed: `(left != right)`\n  left: `\"a\"`,\n right: `\"a\"`"},
    {"assert_failed == with detail",
     [](const Location& l) {
       // The detail goes in by address, so args has to be a named object that lives through the
       // call. Its expansion, "why 7", follows the right-hand value after ": ".
       int seven = 7;
       auto d = fmt::Template<"why {}">::bind(seven);
       auto args = d.arguments();
       panicking::assert_failed(true, fmt::debug_arg(1), fmt::debug_arg(2), &args, l);
     },
     "assertion failed: `(left == right)`\n  left: `1`,\n right: `2`: why 7"},
    {"assert_failed != with detail",
     [](const Location& l) {
       int seven = 7;
       auto d = fmt::Template<"why {}">::bind(seven);
       auto args = d.arguments();
       panicking::assert_failed(false, fmt::debug_arg(1), fmt::debug_arg(1), &args, l);
     },
     "assertion failed: `(left != right)`\n  left: `1`,\n right: `1`: why 7"},
    {"unreachable with detail",
     [](const Location& l) {
       // unreachable_fmt supplies the fixed prefix and the ": " itself; the arguments carry just
       // the "at 3" part.
       int three = 3;
       auto d = fmt::Template<"at {}">::bind(three);
       panicking::unreachable_fmt(d.arguments(), l);
     },
     "internal error: entered unreachable code: at 3"},
};

// The location is taken once, outside the loop, and handed to each row. Matching file, line and
// column then shows that an entry point reports the location it was given, not one of its own.
TEST(PanicEntry, MessagesLocationAndPayload) {
  const Location here = TAVO_HERE();
  for (const EntryCase& c : ENTRY_CASES) {
    SCOPED_TRACE(c.name);
    const test::PanicRecord r = expect_panic([&] { c.raise(here); });
    EXPECT_TRUE(r.had_message);
    EXPECT_EQ(r.message, c.expected);
    EXPECT_EQ(r.file, here.file().view());
    EXPECT_EQ(r.line, here.line());
    EXPECT_EQ(r.col, here.column());
    EXPECT_TRUE(r.payload_is_none);
  }
}

// Returns the source so that line N is element N - 1. __FILE__ is opened at run time, so the path
// must resolve from the working directory; if it does not, the result is an empty vector and no
// error, which callers have to check for.
std::vector<std::string> this_file() {
  std::vector<std::string> lines;
  std::ifstream in(__FILE__);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(PanicMacros, MessagesAtTheMacrosLine) {
  // With 7, each check below fails: 7 > 19 is false, 7 == 8 is false, and 7 != 7 is false.
  int x = 7;
  struct MacroCase {
    // A std::function rather than a function pointer, because the lambdas capture x by reference.
    std::function<void()> raise;
    // Filled from __LINE__ on the row itself. In the row whose call spans two lines, __LINE__ sits
    // on the second while the macro's name is on the first, hence the - 1 there.
    std::uint32_t line;
    const char* expected;
  };
  // Each row's lambda stays on the line that __LINE__ names.
  const MacroCase cases[] = {
      {[&] { TAVO_PANIC("boom {} {:?}", 42, "q"); }, __LINE__, "boom 42 \"q\""},
      {[&] { TAVO_PANIC("plain"); }, __LINE__, "plain"},
      {[&] { TAVO_ASSERT(x > 19); }, __LINE__, "assertion failed: x > 19"},
      {[&] { TAVO_ASSERT(x > 19, "x is {}", x); }, __LINE__, "x is 7"},
      {[&] { TAVO_ASSERT_EQ(x, 8); }, __LINE__,
       "assertion failed: `(left == right)`\n  left: `7`,\n right: `8`"},
      {[&] { TAVO_ASSERT_EQ(x, 8, "ctx {}", 1); }, __LINE__,
       "assertion failed: `(left == right)`\n  left: `7`,\n right: `8`: ctx 1"},
      {[&] { TAVO_ASSERT_NE(x, 7); }, __LINE__,
       "assertion failed: `(left != right)`\n  left: `7`,\n right: `7`"},
      {[&] { TAVO_ASSERT_NE(x, 7, "ctx"); }, __LINE__,
       "assertion failed: `(left != right)`\n  left: `7`,\n right: `7`: ctx"},
      {[&] { TAVO_UNREACHABLE(); }, __LINE__, "internal error: entered unreachable code"},
      {[&] { TAVO_UNREACHABLE("state {}", x); }, __LINE__,
       "internal error: entered unreachable code: state 7"},
      // clang-format off
      {[&] { TAVO_PANIC("over {}",
                        "two lines"); }, __LINE__ - 1, "over two lines"},
  // clang-format on
#ifndef NDEBUG
      {[&] { TAVO_DEBUG_ASSERT(x > 19); }, __LINE__, "assertion failed: x > 19"},
#endif
  };
  // The column is the macro name's, as read from this file (1-based, in bytes).
  const std::vector<std::string> source = this_file();
  // Guards the indexing in the loop. This line lies below the rows, so a file longer than this has
  // an element for each c.line - 1; an unreadable file gives size 0 and stops the test here.
  ASSERT_GT(source.size(), size_t(__LINE__));
  for (const MacroCase& c : cases) {
    SCOPED_TRACE(c.expected);
    const test::PanicRecord r = expect_panic(c.raise);
    EXPECT_EQ(r.message, c.expected);
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, c.line);
    // find gives a 0-based byte offset, so 1 is added. In the "plain" row six spaces and seven
    // characters precede the macro: offset 13, column 14. If the name were missing, npos + 1 would
    // wrap to 0, which is no valid column.
    EXPECT_EQ(r.col, source[c.line - 1].find("TAVO_") + 1) << source[c.line - 1];
    EXPECT_TRUE(r.payload_is_none);
  }
}

TEST(PanicMacros, HereIsWhereItIsWritten) {
  // clang-format off
  const std::uint32_t line = __LINE__ + 1;
  // Both uses must stay on this one line, directly below the __LINE__ + 1. The space before the
  // second pair of parentheses checks that the column is where the name starts, however the call
  // is spaced.
  const Location a = TAVO_HERE(), b = TAVO_HERE ();
  // clang-format on
  const std::string text = this_file().at(line - 1);
  EXPECT_EQ(a.file(), Str(__FILE__));
  EXPECT_EQ(a.line(), line);
  // The first use is found from the left and the second from the right: offsets 21 and 38, so
  // columns 22 and 39.
  EXPECT_EQ(a.column(), text.find("TAVO_HERE") + 1);
  EXPECT_EQ(b.line(), line);
  EXPECT_EQ(b.column(), text.rfind("TAVO_HERE") + 1);
}

TEST(PanicMacros, HoldingChecksPassAndEvaluateOnce) {
  int n = 0;
  // Each operand increments n, so the three checks see 1, 2 and 3. Evaluating an operand twice
  // would leave n above 3 at the end.
  TAVO_ASSERT(++n == 1);
  TAVO_ASSERT_EQ(++n, 2);
  TAVO_ASSERT_NE(++n, 4, "detail {}", n);
  EXPECT_EQ(n, 3);
  // Each check is one statement: an `else` after it belongs to the enclosing `if`.
  if (n == 0)
    TAVO_ASSERT(n == 0);
  else
    ++n;
  // n was 3, so the outer else ran and made it 4. Had the macro's expansion swallowed the else,
  // nothing would have run and n would still be 3.
  EXPECT_EQ(n, 4);
}

// Owns its strings, since several rows build the text and the expected message from the long runs
// of 'a'.
struct SliceCase {
  std::string text;
  usize begin;
  usize end;
  std::string expected;
};

TEST(StrSliceError, Messages) {
  // Lengths around the 256-byte limit on quoted text: 256 bytes are shown whole, while 300 are cut
  // to 256 and marked [...]. In split, a cut at 256 would land inside the é, so the quote stops at
  // 255.
  const std::string a255(255, 'a'), a256(256, 'a'), a300(300, 'a');
  // Byte 256 falls inside this é (bytes 255..257).
  const std::string split = a255 + "é" + std::string(50, 'a');
  // Rows with two faults fix which is reported. Bounds come before order: 9..2 of `abc` complains
  // about 9, not about begin <= end. Begin comes before end: 5..9 reports 5, and 2..4 of `aé€b`
  // reports 2 although 4 is inside the € as well.
  const SliceCase cases[] = {
      {"héllo", 0, 2,
       "byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3) of `héllo`"},
      {"aé€b", 2, 4,
       "byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3) of `aé€b`"},
      {"aé€b", 1, 5,
       "byte index 5 is not a char boundary; it is inside '€' (bytes 3..6) of `aé€b`"},
      {"x😀", 0, 4, "byte index 4 is not a char boundary; it is inside '😀' (bytes 1..5) of `x😀`"},
      {split, 0, 256,
       "byte index 256 is not a char boundary; it is inside 'é' (bytes 255..257) of `" + a255 +
           "`[...]"},
      {a300, 0, 400, "byte index 400 is out of bounds of `" + a256 + "`[...]"},
      {a256, 0, 300, "byte index 300 is out of bounds of `" + a256 + "`"},
      {a256 + "b", 0, 300, "byte index 300 is out of bounds of `" + a256 + "`[...]"},
      {split, 400, 400, "byte index 400 is out of bounds of `" + a255 + "`[...]"},
      {"abc", 5, 9, "byte index 5 is out of bounds of `abc`"},
      {"abc", 2, 9, "byte index 9 is out of bounds of `abc`"},
      {"abc", 9, 2, "byte index 9 is out of bounds of `abc`"},
      {"abc", 4, 3, "byte index 4 is out of bounds of `abc`"},
      {"abcdef", 4, 2, "begin <= end (4 <= 2) when slicing `abcdef`"},
      {a300, 10, 5, "begin <= end (10 <= 5) when slicing `" + a256 + "`[...]"},
  };
  const Location here = TAVO_HERE();
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.expected);
    const test::PanicRecord r =
        expect_panic([&] { str::slice_error_fail(Str(c.text), c.begin, c.end, here); });
    EXPECT_EQ(r.message, c.expected);
    EXPECT_EQ(r.line, here.line());
    EXPECT_TRUE(r.payload_is_none);
  }
}

TEST(PanicLocation, AccessorsAndFormatting) {
  // The arguments are file, line, column; 10 and 5 differ so that swapping the numbers would be
  // noticed.
  const Location l = Location::internal_constructor("a.ext", 10, 5);
  EXPECT_EQ(l.file(), Str("a.ext"));
  EXPECT_EQ(l.line(), 10u);
  EXPECT_EQ(l.column(), 5u);
  EXPECT_EQ(render("{}"_f, l), "a.ext:10:5");
  EXPECT_EQ(render("{:?}"_f, l), "Location { file: \"a.ext\", line: 10, col: 5 }");
  // The # flag puts each field on its own line, indented by four spaces and ending in a comma, the
  // last one included.
  EXPECT_EQ(render("{:#?}"_f, l),
            "Location {\n    file: \"a.ext\",\n    line: 10,\n    col: 5,\n}");
}

TEST(PanicLocation, DisplayIgnoresThePlaceholderOptions) {
  // The parts are a nested expansion: the outer width, precision and flags are not theirs.
  const Location l = Location::internal_constructor("abcdef.ext", 10, 5);
  // If the options reached the parts, {:>12} would pad the ten-byte file name, {:.3} would cut it
  // to "abc", and {:+} would turn 10 into +10.
  for (const auto& got : {render("{:>12}"_f, l), render("{:.3}"_f, l), render("{:*^30}"_f, l),
                          render("{:+}"_f, l), render("{:08}"_f, l)})
    EXPECT_EQ(got, "abcdef.ext:10:5");
  // One literal piece with an empty argument span makes a message that is just that piece.
  const Str piece[1] = {"m"};
  const fmt::Arguments m(piece, std::span<const fmt::ArgumentV1>());
  EXPECT_EQ(render("{:>40}"_f, PanicInfo(&m, l)), "panicked at 'm', abcdef.ext:10:5");
}

// Display picks what to quote in a fixed order: the message if there is one, else a string
// payload, else nothing, in which case the quotes and comma go too.
TEST(PanicInfoFormat, Display) {
  const Location l = Location::internal_constructor("a.ext", 10, 5);
  const Str piece[1] = {"boom"};
  const fmt::Arguments boom(piece, std::span<const fmt::ArgumentV1>());
  int three = 3;
  auto formatted = fmt::Template<"x {} y">::bind(three);
  const fmt::Arguments x3 = formatted.arguments();
  const StrPayload fixed("fixed");

  const PanicInfo with_message(&boom, l);
  EXPECT_TRUE(with_message.payload().is<NoPayload>());
  // The same addresses come back, so PanicInfo refers to the message and location instead of
  // copying them; both must outlive it.
  EXPECT_EQ(with_message.message(), &boom);
  EXPECT_EQ(&with_message.location(), &l);
  EXPECT_EQ(render("{}"_f, with_message), "panicked at 'boom', a.ext:10:5");
  EXPECT_EQ(render("{}"_f, PanicInfo(&x3, l)), "panicked at 'x 3 y', a.ext:10:5");

  // With both set, the message wins and "fixed" stays out of the text, though payload() still
  // returns that very object.
  PanicInfo message_and_str(&boom, l);
  message_and_str.set_payload(fixed);
  EXPECT_EQ(&message_and_str.payload(), &fixed);
  EXPECT_EQ(render("{}"_f, message_and_str), "panicked at 'boom', a.ext:10:5");

  // A null message pointer means there is no message, which lets the string payload through.
  PanicInfo str_only(nullptr, l);
  str_only.set_payload(fixed);
  EXPECT_EQ(render("{}"_f, str_only), "panicked at 'fixed', a.ext:10:5");

  EXPECT_EQ(render("{}"_f, PanicInfo(nullptr, l)), "panicked at a.ext:10:5");
}

// Unlike Display, Debug shows the message as an option: Some with the expanded text, unquoted, or
// None for a null pointer. The payload appears as Any, not by its contents.
TEST(PanicInfoFormat, Debug) {
  const Location l = Location::internal_constructor("a.ext", 10, 5);
  int three = 3;
  auto formatted = fmt::Template<"x {}">::bind(three);
  const fmt::Arguments x3 = formatted.arguments();
  EXPECT_EQ(render("{:?}"_f, PanicInfo(&x3, l)),
            "PanicInfo { payload: Any, message: Some(x 3), location: Location { file: "
            "\"a.ext\", line: 10, col: 5 } }");
  EXPECT_EQ(render("{:?}"_f, PanicInfo(nullptr, l)),
            "PanicInfo { payload: Any, message: None, location: Location { file: \"a.ext\", "
            "line: 10, col: 5 } }");
  // Nested values indent four spaces more per level, so the message text inside Some and the
  // fields of Location stand at eight.
  EXPECT_EQ(render("{:#?}"_f, PanicInfo(&x3, l)), "PanicInfo {\n"
                                                  "    payload: Any,\n"
                                                  "    message: Some(\n"
                                                  "        x 3,\n"
                                                  "    ),\n"
                                                  "    location: Location {\n"
                                                  "        file: \"a.ext\",\n"
                                                  "        line: 10,\n"
                                                  "        col: 5,\n"
                                                  "    },\n"
                                                  "}");
}

} // namespace
