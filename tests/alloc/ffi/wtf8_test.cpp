// WTF-8: code points from 16-bit units against a reference decoder, surrogate pairs joined on
// every kind of append, the boundary panics of slicing, and the Debug and Display forms.
#include <tavo/ffi/wtf8.hpp>

#include <string>
#include <vector>

#include "core/support.hpp"

namespace tavo::ffi {
namespace {

using namespace tavo::literals;
using test::expect_panic;
using test::render;

// Builds WTF-8 strings from 16-bit units, text and single code points, then checks their code
// points, raw bytes, conversions, formatting and slices. Two ways of appending are told apart:
// push and push_wtf8 join a lead surrogate at the end of the buffer with a trail surrogate that
// follows, while push_code_point_unchecked only encodes what it is given. Many tests use the
// unchecked way to plant lone surrogates. Decoded results are compared with a separate decoder
// written here.
std::string str_of(std::span<const u8> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// The code points 16-bit units stand for: pairs joined, lone surrogates kept.
std::vector<std::uint32_t> reference_code_points(const std::u16string& u) {
  std::vector<std::uint32_t> out;
  for (usize i = 0; i < u.size(); ++i) {
    const std::uint32_t a = u[i];
    if (a >= 0xD800 && a <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
        u[i + 1] <= 0xDFFF) {
      // Each half carries ten bits. For D83D DE00 that is 0x3D shifted left by ten, 0xF400, plus
      // 0x200 and 0x10000, which makes 0x1F600.
      out.push_back(0x10000 + ((a - 0xD800) << 10) + (u[i + 1] - 0xDC00));
      // The trail unit is already used up and must not appear again as a lone surrogate.
      ++i;
    } else {
      out.push_back(a);
    }
  }
  return out;
}

// Drains the iterator until it returns an empty value, turning each code point into a plain number
// that can be compared with the reference.
std::vector<std::uint32_t> code_points_of(Wtf8 s) {
  std::vector<std::uint32_t> out;
  auto it = s.code_points();
  while (auto c = it.next()) out.push_back(c->to_u32());
  return out;
}

TEST(Wtf8, FromWideAndCodePoints) {
  const std::u16string cases[] = {
      u"",
      u"abc",
      u"\u00e9\u4e2d",
      u"\U0001F600",
      std::u16string(1, 0xD800),
      std::u16string(1, 0xDC00),
      std::u16string{0xD83D, 'x', 0xDE00},
      std::u16string{0xDC00, 0xD800},
      std::u16string{0xD800, 0xD800, 0xDC00},
  };
  for (const auto& u : cases) {
    const Wtf8Buf b = Wtf8Buf::from_wide(std::span<const char16_t>(u.data(), u.size()));
    EXPECT_EQ(code_points_of(b), reference_code_points(u));
    // Building the same string one code point at a time joins the same pairs.
    Wtf8Buf c;
    // Each unit arrives as a code point of its own, so push has to look at the end of the buffer
    // to find a lead waiting for its trail.
    for (char16_t unit : u) c.push(CodePoint::from_u32_unchecked(unit));
    EXPECT_EQ(c, b);
  }
}

TEST(Wtf8, PushJoinsSurrogatePairs) {
  Wtf8Buf a;
  a.push_code_point_unchecked(0xD83D);
  Wtf8Buf b;
  b.push_code_point_unchecked(0xDE00);
  b.push_str("!");
  // Works on a copy, so that a still ends in its lone lead for the unchecked case below.
  Wtf8Buf joined = a.as_slice().to_owned();
  joined.push_wtf8(b);
  EXPECT_EQ(str_of(joined.as_slice().as_bytes()), "\U0001F600!");
  // Unchecked pushing keeps the two halves apart.
  Wtf8Buf apart = a.as_slice().to_owned();
  apart.push_code_point_unchecked(0xDE00);
  // Three bytes for each half, six in all, where the joined character takes four.
  EXPECT_EQ(str_of(apart.as_slice().as_bytes()), "\xed\xa0\xbd\xed\xb8\x80");
  EXPECT_EQ(apart.len(), 6u);

  // The values sit at the edges of the encoded lengths: 0x7FF is the last with two bytes, 0x800
  // the first with three, 0x10000 the first with four, and 0x10FFFF the highest code point. The
  // surrogate 0xDFFF is encoded like other three-byte values.
  const struct {
    std::uint32_t c;
    const char* bytes;
  } encodings[] = {{0x41, "A"},
                   {0x7FF, "\xdf\xbf"},
                   {0x800, "\xe0\xa0\x80"},
                   {0xDFFF, "\xed\xbf\xbf"},
                   {0xFFFF, "\xef\xbf\xbf"},
                   {0x10000, "\xf0\x90\x80\x80"},
                   {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
  for (const auto& e : encodings) {
    Wtf8Buf w;
    w.push_code_point_unchecked(e.c);
    EXPECT_EQ(str_of(w.as_slice().as_bytes()), e.bytes);
  }
}

TEST(Wtf8, StringsAndLossyForms) {
  Wtf8Buf w = Wtf8Buf::from_str("a");
  w.push_code_point_unchecked(0xD800);
  w.push_str("b");
  EXPECT_EQ(w.as_slice().to_str(), std::nullopt);
  // The whole three-byte surrogate becomes a single U+FFFD.
  EXPECT_EQ(w.as_slice().to_string_lossy().as_ref(), Str("a\uFFFDb"));
  // Converts a copy, since into_string consumes its buffer; on failure the error is the unchanged
  // buffer, which is compared with w.
  auto kept = Wtf8Buf(w).into_string();
  ASSERT_TRUE(kept.is_err());
  EXPECT_EQ(kept.error(), w);
  EXPECT_EQ(Wtf8Buf(w).into_string_lossy(), Str("a\uFFFDb"));
  EXPECT_EQ(Wtf8Buf::from_str("ok").into_string().value(), Str("ok"));
  EXPECT_TRUE(Wtf8(Str("plain")).to_string_lossy().is_borrowed());
  EXPECT_EQ(Wtf8(Str("x\u00e9")).ascii_byte_at(0), std::optional<u8>('x'));
  // Index 1 is the first byte of a two-byte character, not ASCII, so there is no value.
  EXPECT_EQ(Wtf8(Str("x\u00e9")).ascii_byte_at(1), std::nullopt);
}

TEST(Wtf8, DebugAndDisplay) {
  Wtf8Buf w = Wtf8Buf::from_str("a\t\u00e9");
  w.push_code_point_unchecked(0xD800);
  w.push_str("\"z");
  w.push_code_point_unchecked(0xDFFF);
  EXPECT_EQ(render("{:?}"_f, w), R"("a\té\u{d800}\"z\u{dfff}")");
  EXPECT_EQ(render("{}"_f, w), "a\t\u00e9\uFFFD\"z\uFFFD");
  // Width and fill apply only without surrogates.
  EXPECT_EQ(render("{:*^7}"_f, Wtf8Buf::from_str("abc")), "**abc**");
  // The first four bytes are a, the tab and the two of the accented letter, so the slice begins at
  // the surrogate. Its four characters get no fill although the width is 7.
  EXPECT_EQ(render("{:*^7}"_f, w.as_slice().slice_from(4)), "\uFFFD\"z\uFFFD");
  EXPECT_EQ(render("{:?}"_f, Wtf8(Str("\u0301x"))), R"("\u{301}x")");
  // The number is padded to at least four hex digits; larger values such as 1F600 keep all of
  // theirs.
  EXPECT_EQ(render("{:?}"_f, CodePoint::from_char(U'A')), "U+0041");
  EXPECT_EQ(render("{:?}"_f, CodePoint::from_u32_unchecked(0x1F600)), "U+1F600");
}

TEST(Wtf8, SlicingChecksBoundaries) {
  Wtf8Buf w = Wtf8Buf::from_str("a\u00e9");
  w.push_code_point_unchecked(0xD800);
  // Bytes: a | C3 A9 | ED A0 80
  EXPECT_EQ(str_of(w.as_slice().slice(1, 3).as_bytes()), "\u00e9");
  EXPECT_EQ(w.as_slice().slice_from(3).len(), 3u);
  EXPECT_EQ(w.as_slice().slice_to(0).len(), 0u);
  // Offset 2 lies inside the accented letter, 4 inside the surrogate, and 7 is past the length of
  // 6. The row {4, 2} has both offsets off a boundary yet reports the order, so that check comes
  // first.
  const struct {
    usize begin, end;
    const char* message;
  } cases[] = {
      {2, 3, "index 2 and/or 3 in `\"a\u00e9\\u{d800}\"` do not lie on character boundary"},
      {0, 4, "index 0 and/or 4 in `\"a\u00e9\\u{d800}\"` do not lie on character boundary"},
      {0, 7, "index 0 and/or 7 in `\"a\u00e9\\u{d800}\"` do not lie on character boundary"},
      {3, 1, "assertion failed: begin <= end"},
      {4, 2, "assertion failed: begin <= end"},
  };
  for (const auto& c : cases) {
    auto p = expect_panic([&] { (void)w.as_slice().slice(c.begin, c.end); });
    EXPECT_EQ(p.message, c.message);
    EXPECT_NE(p.file.find("wtf8_test.cpp"), std::string::npos);
  }
  auto p = expect_panic([&] { w.truncate(4); });
  EXPECT_EQ(p.message, "assertion failed: is_code_point_boundary(self, new_len)");
  // Offset 3 is where the surrogate begins, so the cut is allowed and drops all of its three
  // bytes.
  w.truncate(3);
  EXPECT_EQ(str_of(w.as_slice().as_bytes()), "a\u00e9");
}

} // namespace
} // namespace tavo::ffi
