// Cursor: writes over growable arrays (overwrite, then extend, zero-filling a gap), over fixed
// spans (short at the end), reads, buffered reads (read_until, read_line) and seeks.
#include <gtest/gtest.h>

#include <string>

#include "std/io/io_support.hpp"

namespace tavo::io {
namespace {

using test::str;

// Makes an owned array the cursor can grow. The argument is a C string, so the content ends at its
// first zero byte.
Vec<std::uint8_t> vec_of(const char* s) {
  return Vec<std::uint8_t>::from(as_bytes(Str(s)));
}

TEST(CursorVec, WritePastTheEndZeroFillsTheGap) {
  Cursor c(vec_of("\x01\x02"));
  // A position past the end is allowed and does not change the array by itself; the gap is filled
  // by the write that follows.
  c.set_position(5);
  auto n = c.write(as_bytes("ab"));
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 2u);
  EXPECT_EQ(c.position(), 7u);
  // Bytes 2 to 4 are the filled gap. The length is given explicitly, because the text would
  // otherwise stop at the first zero.
  EXPECT_EQ(str(c.get_ref()), std::string("\x01\x02\0\0\0ab", 7));
}

// Bytes inside the array are replaced and the remainder is appended. For "abcdef" at 4 with "XYZ",
// X and Y replace e and f, and Z makes the array one longer. Bytes behind the written range stay,
// and an empty write changes neither contents nor position.
TEST(CursorVec, OverwritesThenExtends) {
  const struct {
    const char* start;
    std::uint64_t pos;
    const char* data;
    const char* result;
  } cases[] = {
      {"abcdef", 0, "XY", "XYcdef"},
      {"abcdef", 2, "XY", "abXYef"},
      {"abcdef", 4, "XYZ", "abcdXYZ"},
      {"abcdef", 6, "XY", "abcdefXY"},
      {"", 0, "XY", "XY"},
      {"abc", 1, "", "abc"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.start);
    Cursor c(vec_of(t.start));
    c.set_position(t.pos);
    ASSERT_EQ(c.write(as_bytes(t.data)).value(), std::strlen(t.data));
    EXPECT_EQ(str(c.get_ref()), t.result);
    EXPECT_EQ(c.position(), t.pos + std::strlen(t.data));
  }
}

TEST(CursorVec, BorrowedArrayIsWrittenInPlace) {
  Vec<std::uint8_t> v = vec_of("12345");
  {
    // Built from a named array, the cursor refers to it and makes no copy, so `v` must outlive the
    // cursor. The inner block ends the borrowing before `v` is examined.
    Cursor c(v); // borrows
    c.set_position(3);
    ASSERT_TRUE(write_to(c, "{}|{}"_f, 7, "x").is_ok());
    // "7|x" is 3 bytes written from position 3: the first two replace "45" and the last one
    // extends the array.
    EXPECT_EQ(c.position(), 6u);
  }
  EXPECT_EQ(str(v), "1237|x");
}

TEST(CursorVec, VectoredWritesEverySlice) {
  Cursor c(Vec<std::uint8_t>{});
  IoSlice s[] = {IoSlice(Str("ab")), IoSlice(Str("")), IoSlice(Str("cde"))};
  EXPECT_TRUE(c.is_write_vectored());
  // The empty slice adds nothing and does not end the loop: 2 + 0 + 3 = 5.
  EXPECT_EQ(c.write_vectored(s).value(), 5u);
  EXPECT_EQ(str(std::move(c).into_inner()), "abcde");
}

TEST(CursorSpan, WritesStopAtTheEnd) {
  std::uint8_t buf[5] = {};
  // Braces, because with parentheses this could be read as the declaration of a function with a
  // parameter named `buf`.
  Cursor c{std::span<std::uint8_t>(buf)};
  EXPECT_EQ(c.write(as_bytes("abc")).value(), 3u);
  // Two of the five bytes are left, so just "de" is taken. A full span then gives 0, not an error.
  EXPECT_EQ(c.write(as_bytes("def")).value(), 2u);
  EXPECT_EQ(c.write(as_bytes("g")).value(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "abcde");
  EXPECT_EQ(c.position(), 5u);
  // write_all then meets a zero-length write.
  c.set_position(4);
  // From position 4 one byte fits. The second round gets a count of 0, which `write_all` must turn
  // into an error, or it would loop forever.
  auto r = c.write_all(as_bytes("xyz"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
  // What was written before the error stays written.
  EXPECT_EQ(buf[4], 'x');
  // A gathered write stops at the first slice it cannot take whole.
  c.set_position(1);
  IoSlice s[] = {IoSlice(Str("12")), IoSlice(Str("345")), IoSlice(Str("6"))};
  // Four bytes are left from position 1: "12" fits whole, "345" gives two, and "6" is not tried,
  // since it would otherwise follow a gap in the data.
  EXPECT_EQ(c.write_vectored(s).value(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "a1234");
}

TEST(CursorRead, ReadsFromThePosition) {
  const std::string text = "hello world";
  // The cursor views the bytes of `text`, which has to stay alive and unchanged.
  Cursor c(test::bytes(text));
  std::uint8_t buf[5];
  EXPECT_EQ(c.read(buf).value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
  Vec<std::uint8_t> rest;
  EXPECT_EQ(c.read_to_end(rest).value(), 6u);
  EXPECT_EQ(str(rest), " world");
  EXPECT_EQ(c.read(buf).value(), 0u);
  c.set_position(100);
  // A position beyond the data counts as end of input; the remaining length must not wrap around
  // to a huge number.
  EXPECT_EQ(c.read(buf).value(), 0u);
  EXPECT_TRUE(c.fill_buf().value().empty());
}

TEST(CursorRead, ReadUntilAndReadLine) {
  const std::string text = "one\ntwo\n\nlast";
  Cursor c(test::bytes(text));
  Vec<std::uint8_t> v;
  // The count and the output include the delimiter.
  EXPECT_EQ(c.read_until('\n', v).value(), 4u);
  EXPECT_EQ(str(v), "one\n");
  String line;
  EXPECT_EQ(c.read_line(line).value(), 4u);
  EXPECT_EQ(line.view(), "two\n");
  // `read_line` appends, so `line` still holds "two\n". The count of 1 covers the new bytes, here
  // an empty line.
  EXPECT_EQ(c.read_line(line).value(), 1u);
  EXPECT_EQ(line.view(), "two\n\n");
  EXPECT_EQ(c.read_line(line).value(), 4u); // no newline at the end
  EXPECT_EQ(line.view(), "two\n\nlast");
  // Zero is what tells the end of input from an empty line, which counts 1.
  EXPECT_EQ(c.read_line(line).value(), 0u);
}

TEST(CursorRead, ReadLineWithInvalidTextChangesNothing) {
  // The byte 0xFF cannot occur in valid UTF-8.
  const std::string text = "ok\xFF\nmore\n";
  Cursor c(test::bytes(text));
  String line("keep");
  auto r = c.read_line(line);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
  // The new bytes are dropped as a whole, including the valid "ok" before the bad one, so a String
  // never holds invalid text.
  EXPECT_EQ(line.view(), "keep");
  // The broken line was consumed; the next one reads normally.
  EXPECT_EQ(c.read_line(line).value(), 5u);
  EXPECT_EQ(line.view(), "keepmore\n");
}

TEST(CursorSeek, Positions) {
  Cursor c(vec_of("0123456789"));
  EXPECT_EQ(c.seek(SeekFrom::Start(3)).value(), 3u);
  EXPECT_EQ(c.seek(SeekFrom::Current(2)).value(), 5u);
  EXPECT_EQ(c.seek(SeekFrom::Current(-5)).value(), 0u);
  EXPECT_EQ(c.seek(SeekFrom::End(-2)).value(), 8u);
  // Seeking past the end is allowed: 10 + 5 = 15.
  EXPECT_EQ(c.seek(SeekFrom::End(5)).value(), 15u);
  // Both land one before the start: 15 - 16 and 10 - 11.
  for (SeekFrom bad : {SeekFrom::Current(-16), SeekFrom::End(-11)}) {
    SCOPED_TRACE(test::debug(bad));
    auto r = c.seek(bad);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(c.position(), 15u); // unchanged
  }
  // Close to the largest 64-bit value, so adding 5 would wrap to a small position; the seek has to
  // report an error instead.
  c.set_position(~std::uint64_t(0) - 1);
  EXPECT_TRUE(c.seek(SeekFrom::Current(5)).is_err());
}

TEST(CursorDebug, ShowsBytesAndPosition) {
  Cursor c(vec_of("\x01\x02"));
  c.set_position(1);
  EXPECT_EQ(test::debug(c), "Cursor { inner: [1, 2], pos: 1 }");
}

} // namespace
} // namespace tavo::io
