// The expansion loop, count resolution, text and integer padding, the address display, and the
// Display of the engine's own records.
#include <clocale>
#include <cuchar>
#include <string>
#include <vector>

#include <tavo/fmt.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;

namespace {

// Renders pre-rendered integer parts through pad_integral, so padding is tested on its own.
struct Digits {
  // False makes pad_integral write a minus sign; the digits themselves carry no sign. True writes
  // a plus sign only when the placeholder asks for one.
  bool nonneg;
  Str prefix;
  Str digits;
};
fmt::Result fmt_display(const Digits& d, fmt::Formatter& f) {
  return f.pad_integral(d.nonneg, d.prefix, d.digits);
}

// Records the options it sees, to check what the engine hands each placeholder.
struct Probe {
  // Mutable because fmt_display receives the probe as const and still has to store what it saw.
  mutable std::string seen;
};
fmt::Result fmt_display(const Probe& p, fmt::Formatter& f) {
  // An absent width or precision is recorded as -1, which no real count can equal. The casts to
  // long give both branches of each conditional one type.
  p.seen = render("w={:?} p={:?} fill={} align={} flags={}"_f, f.width() ? long(*f.width()) : -1L,
                  f.precision() ? long(*f.precision()) : -1L, f.fill(), f.raw_align(), f.flags());
  // Nothing is written to the sink, so rendering a probe yields just the pieces around it.
  return {};
}

} // namespace

TEST(FmtEngine, ExpansionWithoutSpecs) {
  EXPECT_EQ(render("plain text"_f), "plain text");
  EXPECT_EQ(render(""_f), "");
  EXPECT_EQ(render("{}"_f, "x"), "x");
  EXPECT_EQ(render("a{}b{}c"_f, 1, true), "a1btruec");
  EXPECT_EQ(render("{1} {0}"_f, "first", "second"), "second first");
  // Doubled braces stand for literal ones: "{{{}}}" is an escaped brace, a placeholder and another
  // escaped brace, giving "{7}".
  EXPECT_EQ(render("{{}} {{{}}}"_f, 7), "{} {7}");

  // The sink sees an empty piece before a leading argument.
  tavo::test::StringSink sink;
  int one = 1;
  auto b = fmt::Template<"{}x">::bind(one);
  ASSERT_TRUE(fmt::write(sink, b.arguments()).is_ok());
  EXPECT_EQ(sink.out, "1x");
  EXPECT_EQ(sink.str_calls, 3); // "", "1", "x"
}

TEST(FmtEngine, PiecesAndSpecsOfCompiledTemplates) {
  using C1 = fmt::detail::Compiled<"a{}b{}">;
  // Plain placeholders taken in order need no spec records, so n_specs is 0. The two slots are the
  // two arguments.
  static_assert(C1::n_pieces == 2 && C1::n_specs == 0 && C1::n_slots == 2);
  using C2 = fmt::detail::Compiled<"{:>5}-{0:x}">;
  // Argument 0 is used twice with different operations, Display and LowerHex, so it takes two
  // slots. The second spec's position is therefore slot 1, although the template names argument 0.
  static_assert(C2::n_pieces == 2 && C2::n_specs == 2 && C2::n_slots == 2);
  static_assert(C2::specs[0].align == 1 && C2::specs[0].width.tag == fmt::CountSpec::Literal &&
                C2::specs[0].width.value == 5);
  static_assert(C2::specs[1].position == 1 && C2::slots[1].trait == fmt::Trait::LowerHex);
  // The same argument and operation twice shares one ArgumentV1.
  using C3 = fmt::detail::Compiled<"{0}{0}">;
  // Sharing one slot means placeholders and slots no longer pair up in order, so specs are needed
  // even though neither placeholder sets an option.
  static_assert(C3::n_slots == 1 && C3::n_specs == 2);
  using C4 = fmt::detail::Compiled<"{:.*}|{:0$}">;
  // ".*" takes argument 0 as the precision and argument 1 as the value. The next placeholder
  // prints argument 2 with argument 0 as its width, so the count slot is shared and three slots
  // suffice. The stored precision value is an index into the slots.
  static_assert(C4::n_slots == 3 && C4::specs[0].precision.tag == fmt::CountSpec::FromArgument);
  static_assert(C4::slots[C4::specs[0].precision.value].trait == fmt::Trait::Count);
  using C5 = fmt::detail::Compiled<"{:é^+#010.3x?}">;
  static_assert(C5::specs[0].fill == U'é' && C5::specs[0].align == 2);
  static_assert(C5::specs[0].flags ==
                (fmt::flags::SIGN_PLUS | fmt::flags::ALTERNATE | fmt::flags::SIGN_AWARE_ZERO_PAD |
                 fmt::flags::DEBUG_LOWER_HEX));
  static_assert(C5::specs[0].width.value == 10 && C5::specs[0].precision.value == 3);
}

TEST(FmtEngine, EveryPlaceholderSetsAllOptions) {
  Probe a, b;
  (void)render("{:*<7.2}{}"_f, a, b);
  EXPECT_EQ(a.seen, "w=7 p=2 fill=* align=0 flags=0");
  // The plain placeholder after a customised one sees defaults: no counts, a space as fill, and 3
  // for no alignment given. Options left over from the first would show up here.
  EXPECT_EQ(b.seen, "w=-1 p=-1 fill=  align=3 flags=0");
  Probe c;
  (void)render("{:+#0}"_f, c);
  // The 0 is read as the zero-padding flag, not as a width, so w stays -1. The three flags combine
  // to 13, of which ALTERNATE contributes 4.
  EXPECT_EQ(c.seen, "w=-1 p=-1 fill=  align=3 flags=13");
}

TEST(FmtEngine, CountsFromArguments) {
  Probe p;
  (void)render("{:1$.2$}"_f, p, usize(9), usize(4));
  EXPECT_EQ(p.seen, "w=9 p=4 fill=  align=3 flags=0");

  // A FromArgument count naming an argument that is not a count yields no count.
  usize nine = 9;
  Probe q;
  // display_arg makes nine an ordinary value to print, even though its type is usize; being a
  // usize is not enough to serve as a count.
  fmt::ArgumentV1 args[] = {fmt::display_arg(q), fmt::display_arg(nine)};
  fmt::ArgumentSpec spec;
  spec.width = {fmt::CountSpec::FromArgument, 1};
  Str pieces[] = {""};
  fmt::ArgumentSpec specs[] = {spec};
  EXPECT_EQ(render(fmt::Arguments(pieces, specs, args)), "");
  EXPECT_EQ(q.seen, "w=-1 p=-1 fill=  align=3 flags=0");
  // The same variable is now wrapped as a count. The pieces and specs are unchanged, so the width
  // of 9 comes from this replacement alone.
  args[1] = fmt::ArgumentV1::from_usize(nine);
  (void)render(fmt::Arguments(pieces, specs, args));
  EXPECT_EQ(q.seen, "w=9 p=-1 fill=  align=3 flags=0");
}

TEST(FmtEngine, PiecesBeyondTheArgumentsAreNotWritten) {
  // Only the piece right after the last placeholder is written.
  int one = 1;
  fmt::ArgumentV1 args[] = {fmt::display_arg(one)};
  Str pieces[] = {"a", "b", "c"};
  // One argument allows "a", the 1 and then "b"; "c" has no placeholder before it and is dropped.
  EXPECT_EQ(render(fmt::Arguments(pieces, args)), "a1b");
  EXPECT_EQ(render(fmt::Arguments(std::span<const Str>(pieces, 1), {})), "a");
}

TEST(FmtEngine, ArgumentIndexOutOfRangePanics) {
  int one = 1;
  fmt::ArgumentV1 args[] = {fmt::display_arg(one)};
  Str pieces[] = {""};
  fmt::ArgumentSpec spec;
  spec.position = 3;
  fmt::ArgumentSpec specs[] = {spec};
  auto r = tavo::test::expect_panic([&] { (void)render(fmt::Arguments(pieces, specs, args)); });
  EXPECT_EQ(r.message, "index out of bounds: the len is 1 but the index is 3");
  spec.position = 0;
  // The position is valid again, so the panic now comes from the count lookup. A count index past
  // the end panics, whereas an existing argument that is not a count just yields no count.
  spec.precision = {fmt::CountSpec::FromArgument, 5};
  // The first array holds a copy of spec made before these changes, so a new array is needed to
  // pick them up.
  fmt::ArgumentSpec specs2[] = {spec};
  r = tavo::test::expect_panic([&] { (void)render(fmt::Arguments(pieces, specs2, args)); });
  EXPECT_EQ(r.message, "index out of bounds: the len is 1 but the index is 5");
}

TEST(FmtEngine, TextPadding) {
  struct Case {
    std::string got, want;
  };
  // When centring leaves an odd number of fill characters, the extra one goes to the right: "ab"
  // in width 5 gets one before and two after. Characters and booleans are padded as text, aligned
  // left by default.
  const Case cases[] = {
      {render("{:5}|"_f, "ab"), "ab   |"},
      {render("{:>5}|"_f, "ab"), "   ab|"},
      {render("{:^5}|"_f, "ab"), " ab  |"},
      {render("{:*^6}|"_f, "ab"), "**ab**|"},
      {render("{:-<4}|"_f, "abcdef"), "abcdef|"}, // never cut by width
      {render("{:.2}|"_f, "αβγ"), "αβ|"},         // precision counts characters
      {render("{:4.2}|"_f, "αβγ"), "αβ  |"},      // width then sees 2 characters
      {render("{:.0}|"_f, "abc"), "|"},
      {render("{:.9}|"_f, "abc"), "abc|"},
      {render("{:06}|"_f, "ab"), "ab    |"}, // no zero padding for text
      {render("{:>3}|"_f, 'x'), "  x|"},
      {render("{:é>3}|"_f, "a"), "ééa|"},
      {render("{:5}|"_f, true), "true |"},
      {render("{:.1}|"_f, false), "f|"},
      {render("{:3}|"_f, ""), "   |"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtEngine, UnpaddedTextIsOneWrite) {
  tavo::test::StringSink sink;
  EXPECT_TRUE(fmt::write_to(sink, "{}"_f, "abc").is_ok());
  EXPECT_EQ(sink.str_calls, 2); // the empty piece and the text
  EXPECT_EQ(sink.char_calls, 0);
}

TEST(FmtEngine, IntegerPadding) {
  struct Case {
    std::string got, want;
  };
  const Digits neg12{false, "", "12"}, ff{true, "0x", "ff"}, seven{true, "0b", "111"};
  // Sign and prefix count towards the width. For "{:+#010}" with ff, one sign, two prefix
  // characters and two digits take 5 of 10, so five zeros go between prefix and digits. With other
  // fills the padding stays outside the sign, as in "*-12**".
  const Case cases[] = {
      {render("{:6}|"_f, neg12), "   -12|"},
      {render("{:<6}|"_f, neg12), "-12   |"},
      {render("{:*^6}|"_f, neg12), "*-12**|"},
      {render("{:06}|"_f, neg12), "-00012|"},
      {render("{:<06}|"_f, neg12), "-00012|"}, // zeros stay between sign and digits
      {render("{:+#010}|"_f, ff), "+0x00000ff|"},
      {render("{:#}|"_f, ff), "0xff|"},
      {render("{}|"_f, ff), "ff|"}, // the prefix needs `alternate`
      {render("{:+}|"_f, ff), "+ff|"},
      {render("{:3}|"_f, neg12), "-12|"}, // width not above the needed width
      {render("{:2}|"_f, neg12), "-12|"},
      {render("{:#6}|"_f, seven), " 0b111|"},
      {render("{:x^#7}|"_f, seven), "x0b111x|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FmtEngine, ZeroPaddingRestoresFillAndAlignment) {
  struct After {
    mutable char32_t fill = 0;
    mutable std::uint8_t align = 0;
  };
  struct Check {
    Digits d;
    // A pointer, because run sees the Check as const and has to pass the observed options back to
    // the test.
    After* after;
  };
  struct Op {
    static fmt::Result run(const void* p, fmt::Formatter& f) {
      auto* c = static_cast<const Check*>(p);
      fmt::Result r = f.pad_integral(c->d.nonneg, c->d.prefix, c->d.digits);
      // Read after pad_integral has returned, on the same formatter, so a fill or alignment
      // changed for the zeros and not put back would be caught.
      c->after->fill = f.fill();
      c->after->align = f.raw_align();
      return r;
    }
  };
  After after;
  Check check{{false, "", "5"}, &after};
  fmt::ArgumentV1 args[] = {{&check, &Op::run}};
  Str pieces[] = {""};
  fmt::ArgumentSpec spec;
  // A fill and alignment that zero padding has to override: the output is "-005", the sign, two
  // zeros and the digit, with no '*' in it.
  spec.fill = U'*';
  spec.align = 0;
  spec.flags = fmt::flags::SIGN_AWARE_ZERO_PAD;
  spec.width = {fmt::CountSpec::Literal, 4};
  fmt::ArgumentSpec specs[] = {spec};
  EXPECT_EQ(render(fmt::Arguments(pieces, specs, args)), "-005");
  EXPECT_EQ(after.fill, U'*');
  EXPECT_EQ(after.align, 0);
}

TEST(FmtEngine, AddressDisplay) {
  // An arbitrary number turned into a pointer; it is only printed and never dereferenced.
  const void* p = reinterpret_cast<const void*>(0x1000);
  EXPECT_EQ(render("{:p}"_f, p), "0x1000");
  // Without a width, "#" pads to the full pointer size: "0x" and 16 digits for a 64-bit address.
  // An explicit width replaces that, so the 8 on the next line leaves six digits after the prefix.
  EXPECT_EQ(render("{:#p}"_f, p), "0x0000000000001000");
  EXPECT_EQ(render("{:#8p}"_f, p), "0x001000");
  EXPECT_EQ(render("{:10p}|"_f, p), "    0x1000|");
  EXPECT_EQ(render("{:?}"_f, reinterpret_cast<const int*>(0xdeadbeef)), "0xdeadbeef");
  EXPECT_EQ(render("{:p}"_f, static_cast<const void*>(nullptr)), "0x0");

  // Width and flags are the placeholder's again afterwards.
  Probe probe;
  struct Both {
    const void* p;
    Probe* probe;
  };
  struct Op {
    static fmt::Result run(const void* v, fmt::Formatter& f) {
      auto* b = static_cast<const Both*>(v);
      // The probe runs on the formatter that just printed the address. Its record shows no width
      // and flags of 4, ALTERNATE alone, so the width and zero padding used for the address are
      // gone.
      if (fmt::fmt_address(reinterpret_cast<std::uintptr_t>(b->p), f).is_err()) return fmt::Error{};
      return fmt_display(*b->probe, f);
    }
  };
  Both both{p, &probe};
  fmt::ArgumentV1 args[] = {{&both, &Op::run}};
  Str pieces[] = {""};
  fmt::ArgumentSpec spec;
  spec.flags = fmt::flags::ALTERNATE;
  fmt::ArgumentSpec specs[] = {spec};
  EXPECT_EQ(render(fmt::Arguments(pieces, specs, args)), "0x0000000000001000");
  EXPECT_EQ(probe.seen, "w=-1 p=-1 fill=  align=3 flags=4");
}

TEST(FmtEngine, DefaultWriteCharEncodesUtf8) {
  // The C library's own encoder is the reference.
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // Covers both sides of the limits where the encoding grows: 7f and 80, 7ff and 800, ffff and
  // 10000, and the highest code point.
  for (char32_t c : {U'\0', U'A', U'\x7f', U'\x80', U'\x7ff', U'\x800', U'\xffff', U'\U00010000',
                     U'\U0010ffff', U'é', U'€', U'😀'}) {
    tavo::test::StringSink sink;
    ASSERT_TRUE(sink.write_char(c).is_ok());
    char want[8];
    std::mbstate_t st{};
    usize n = std::c32rtomb(want, c, &st);
    ASSERT_NE(n, usize(-1));
    // The length is passed explicitly because U'\0' encodes to one zero byte, which a C string
    // comparison would lose.
    EXPECT_EQ(sink.out, std::string(want, n)) << unsigned(c);
  }
  std::setlocale(LC_ALL, "C");
}

TEST(FmtEngine, CharacterDisplay) {
  tavo::test::StringSink sink;
  ASSERT_TRUE(fmt::write_to(sink, "{}"_f, U'é').is_ok());
  EXPECT_EQ(sink.out, "é");
  EXPECT_EQ(sink.char_calls, 1); // no width or precision: straight to write_char
  // A width or precision sends the character through text padding: é counts as one character and
  // gets two spaces, and a precision of 0 removes the x.
  EXPECT_EQ(render("{:3}|{:.0}|"_f, U'é', U'x'), "é  ||");
}

TEST(FmtEngine, NestedArgumentsIgnoreTheOuterOptions) {
  int five = 5;
  auto inner = fmt::Template<"[{}]">::bind(five);
  fmt::Arguments a = inner.arguments();
  // The width of 10 applies neither to the whole nested text nor to the 5 inside it.
  EXPECT_EQ(render("<{:>10}>"_f, a), "<[5]>");
  EXPECT_EQ(render("<{:?}>"_f, a), "<[5]>");

  // Formatter::write_fmt starts a fresh state over the same sink.
  struct Nested {
    static fmt::Result run(const void*, fmt::Formatter& f) {
      static const char x[] = "x";
      auto b = fmt::Template<"{}|">::bind(x);
      return f.write_fmt(b.arguments());
    }
  };
  // An argument needs some address to store; run ignores it.
  int dummy = 0;
  fmt::ArgumentV1 args[] = {{&dummy, &Nested::run}};
  Str pieces[] = {""};
  fmt::ArgumentSpec spec;
  spec.width = {fmt::CountSpec::Literal, 8};
  fmt::ArgumentSpec specs[] = {spec};
  EXPECT_EQ(render(fmt::Arguments(pieces, specs, args)), "x|");
}

TEST(FmtEngine, ErrorAndAlignmentForms) {
  EXPECT_EQ(render("{}"_f, fmt::Error{}), "an error occurred when formatting an argument");
  // The message goes through text padding, so a precision of 8 keeps its first eight characters.
  // Debug prints the bare name instead.
  EXPECT_EQ(render("{:.8}"_f, fmt::Error{}), "an error");
  EXPECT_EQ(render("{:?}"_f, fmt::Error{}), "Error");
  EXPECT_EQ(fmt::description(fmt::Error{}), "an error occurred when formatting an argument");
  EXPECT_EQ(render("{:?} {:?} {:?}"_f, fmt::Alignment::Left, fmt::Alignment::Right,
                   fmt::Alignment::Center),
            "Left Right Center");
}

TEST(FmtEngine, FirstSinkErrorStopsTheExpansion) {
  // The full text is 12 characters long, so each limit from 0 to 11 cuts it somewhere, including
  // inside the padding before "z". The limit of 100 afterwards shows that the same template
  // succeeds when there is room.
  for (usize limit = 0; limit < 12; ++limit) {
    tavo::test::FailingSink sink(limit);
    fmt::Result r = fmt::write_to(sink, "ab{}cd{:>4}ef"_f, "xy", "z");
    const std::string full = "abxycd   zef";
    EXPECT_TRUE(r.is_err()) << limit;
    EXPECT_TRUE(full.starts_with(sink.out));
  }
  tavo::test::FailingSink ok(100);
  EXPECT_TRUE(fmt::write_to(ok, "ab{}cd{:>4}ef"_f, "xy", "z").is_ok());
}

TEST(FmtEngine, TextLikeArguments) {
  std::string s = "std";
  std::string_view v = "view";
  const char* c = "cstr";
  // The array is larger than its text, and the output ends at the terminator rather than after 16
  // characters.
  char buf[16] = "buf";
  EXPECT_EQ(render("{} {} {} {} {}"_f, s, v, c, buf, Str("str")), "std view cstr buf str");
  EXPECT_EQ(render("{:?}"_f, std::string("a\"b")), "\"a\\\"b\"");
}
