// Number parts: their lengths and rendering into buffers, and their padding through a Formatter
// (width, alignment, fill, sign-aware zero padding, and the options left behind afterwards).
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/support.hpp"

using namespace tavo::literals;
using tavo::Str;
using tavo::usize;
using tavo::fmt::Alignment;
using tavo::fmt::detail::Formatted;
using tavo::fmt::detail::Part;
using tavo::test::render;

namespace {

// to_chars writes no terminator, so the returned end pointer bounds the string. The longest value
// used, 65535, takes five of the eight bytes.
std::string decimal(unsigned v) {
  char buf[8];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string written(const Part& p, usize room) {
  std::vector<char> out(room, '#');
  std::optional<usize> n = p.write(out);
  if (!n) return "<none>";
  return std::string(out.data(), *n);
}

TEST(Parts, NumRendersItsDecimalDigits) {
  // The values sit on both sides of each change in digit count, and 65535 is the largest that the
  // 16-bit argument can hold.
  for (unsigned v : {0u, 9u, 10u, 99u, 100u, 999u, 1000u, 9999u, 10000u, 65535u}) {
    Part p = Part::num(static_cast<std::uint16_t>(v));
    std::string want = decimal(v);
    EXPECT_EQ(p.len(), want.size()) << v;
    EXPECT_EQ(written(p, want.size()), want);
    // For a one-digit value this room is 0, so an empty buffer must be refused too.
    EXPECT_EQ(written(p, want.size() - 1), "<none>") << v;
  }
}

TEST(Parts, ZeroAndCopy) {
  EXPECT_EQ(Part::zero(0).len(), 0u);
  EXPECT_EQ(written(Part::zero(0), 0), "");
  EXPECT_EQ(written(Part::zero(5), 5), "00000");
  // With room to spare, the returned count is the part's length, 5, and not the buffer's size.
  EXPECT_EQ(written(Part::zero(5), 9), "00000");
  EXPECT_EQ(written(Part::zero(5), 4), "<none>");
  EXPECT_EQ(Part::copy("e-12").len(), 4u);
  EXPECT_EQ(written(Part::copy("e-12"), 4), "e-12");
  EXPECT_EQ(written(Part::copy("e-12"), 3), "<none>");
}

TEST(Parts, FormattedWrite) {
  const Part parts[] = {Part::copy("1."), Part::zero(3), Part::num(250), Part::copy("e5")};
  Formatted f{"-", parts};
  // The sign and parts add up as 1 + 2 + 3 + 3 + 2.
  EXPECT_EQ(f.len(), 11u);
  for (usize room : {11, 20}) {
    std::vector<char> out(room, '#');
    std::optional<usize> n = f.write(out);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(out.data(), *n), "-1.000250e5");
  }
  // The running lengths are 1, 3, 6, 9 and 11, so these sizes run out at the sign, at the first
  // part, inside the zeros and at the last part.
  for (usize room : {0, 1, 5, 10}) {
    std::vector<char> out(room, '#');
    EXPECT_FALSE(f.write(out)) << room;
  }
}

TEST(Parts, LengthSaturates) {
  const usize max = std::numeric_limits<usize>::max();
  // With wrapping arithmetic the total, 1 + 2 + (max - 1) + 2, would come out as 3.
  const Part parts[] = {Part::copy("1."), Part::zero(max - 1), Part::copy("e0")};
  EXPECT_EQ((Formatted{"-", parts}.len()), max);
  std::vector<char> out(16);
  // A wrapped length of 3 would seem to fit these 16 bytes, so saturation matters to the write as
  // well.
  EXPECT_FALSE((Formatted{"-", parts}.write(out)));
}

// A value that pads fixed parts, and records the formatter's options it leaves behind.
struct PartsValue {
  PartsValue(Str sign, std::vector<Part> parts) : sign(sign), parts(std::move(parts)) {}
  Str sign;
  std::vector<Part> parts;
  // Mutable because fmt_display is const and the shared values below are constants.
  mutable char32_t fill_after = 0;
  mutable std::optional<Alignment> align_after;

  tavo::fmt::Result fmt_display(tavo::fmt::Formatter& f) const {
    // The result is held back so that the options are recorded after a failure as well as after a
    // success.
    tavo::fmt::Result r = f.pad_formatted_parts(Formatted{sign, parts});
    fill_after = f.fill();
    align_after = f.align();
    return r;
  }
};

// Unpadded this is "-1.005e7", eight characters, so only widths above 8 add padding.
const PartsValue NEG{"-", {Part::copy("1."), Part::zero(2), Part::num(5), Part::copy("e7")}};
const PartsValue POS{"", {Part::copy("42")}};

struct PadCase {
  std::string got;
  const char* want;
};

TEST(Parts, PadFormattedParts) {
  const PadCase cases[] = {
      {render("{}"_f, NEG), "-1.005e7"},
      {render("{:8}"_f, NEG), "-1.005e7"},
      {render("{:3}"_f, NEG), "-1.005e7"}, // never cut
      {render("{:11}"_f, NEG), "   -1.005e7"},
      {render("{:>11}"_f, NEG), "   -1.005e7"},
      {render("{:<11}|"_f, NEG), "-1.005e7   |"},
      {render("{:^11}"_f, NEG), " -1.005e7  "},
      {render("{:*^12}"_f, NEG), "**-1.005e7**"},
      {render("{:011}"_f, NEG), "-0001.005e7"},
      {render("{:<011}"_f, NEG), "-0001.005e7"}, // zero padding forces right alignment
      {render("{:*^011}"_f, NEG), "-0001.005e7"},
      {render("{:08}"_f, NEG), "-1.005e7"},
      {render("{:05}"_f, POS), "00042"},
      {render("{:x<5}"_f, POS), "42xxx"},
      {render("{:1}"_f, POS), "42"},
  };
  for (const PadCase& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Parts, LongZeroRunsGoInChunks) {
  auto writes = [](usize n) {
    PartsValue v{"", {Part::copy("1"), Part::zero(n)}};
    tavo::test::StringSink sink;
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{}"_f, v).is_ok());
    EXPECT_EQ(sink.out, "1" + std::string(n, '0'));
    return sink.str_calls;
  };
  // The cost of the "1" and an empty zero part is subtracted, leaving the writes made for the
  // zeros: 64 zeros take one, 65 take two and 1000 take sixteen.
  const int base = writes(0);
  // one write per started run of 64 zeros
  for (usize n : {1, 63, 64, 65, 128, 129, 1000})
    EXPECT_EQ(writes(n) - base, static_cast<int>((n + 63) / 64)) << n;
}

TEST(Parts, FillAndAlignmentAreRestored) {
  struct Case {
    std::string out;
    char32_t fill;
    std::optional<Alignment> align;
  };
  // NEG is shared between runs, so the recorded options are copied into the Case before the next
  // render overwrites them.
  auto run = [](auto tmpl) {
    std::string out = render(tmpl, NEG);
    return Case{out, NEG.fill_after, NEG.align_after};
  };
  // The template asks for '*' and left alignment, yet the output is zero padded after the sign.
  // Both requested options must be back afterwards.
  Case zero_left = run("{:*<011}"_f);
  EXPECT_EQ(zero_left.out, "-0001.005e7");
  EXPECT_EQ(zero_left.fill, U'*');
  EXPECT_EQ(zero_left.align, Alignment::Left);

  Case zero_none = run("{:011}"_f);
  EXPECT_EQ(zero_none.fill, U' ');
  EXPECT_EQ(zero_none.align, std::nullopt);

  // Width 4 is below the eight characters, so nothing is padded and the options must still come
  // out as given.
  Case zero_wide_enough = run("{:<04}"_f);
  EXPECT_EQ(zero_wide_enough.out, "-1.005e7");
  EXPECT_EQ(zero_wide_enough.fill, U' ');
  EXPECT_EQ(zero_wide_enough.align, Alignment::Left);

  // The next placeholder uses its own options.
  EXPECT_EQ(render("{:011}|{:*>5}"_f, NEG, POS), "-0001.005e7|***42");
}

TEST(Parts, FailureWhileWritingStopsAtOnce) {
  // A failure in the parts returns without restoring the zero-padding options.
  for (usize limit : {1, 4, 7}) {
    tavo::test::FailingSink sink(limit);
    // The template asks for left alignment and no fill, so the '0' and Right seen below can only
    // be the temporary zero-padding options.
    EXPECT_TRUE(tavo::fmt::write_to(sink, "{:<011}"_f, NEG).is_err());
    EXPECT_EQ(NEG.fill_after, U'0') << limit;
    EXPECT_EQ(NEG.align_after, Alignment::Right);
  }
  tavo::test::FailingSink sink(3);
  EXPECT_TRUE(tavo::fmt::write_to(sink, "{}"_f, NEG).is_err());
  // The sign and first part were accepted before the failure and stay in the sink; none of the
  // zeros follow.
  EXPECT_EQ(sink.out, "-1.");
}

} // namespace
