// The generic read operations over scripted readers: read_to_end (growth, zeroing, retries,
// errors after data), read_to_string (UTF-8 checks), read_exact, and the panics on readers that
// report more than they were offered.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "std/io/io_support.hpp"
#include "std/panic_support.hpp"

namespace tavo::io {
namespace {

using test::data;
using test::fail;
using test::lie;
using test::ScriptReader;
using test::str;

TEST(ReadToEnd, GrowsByDoublingAndOffersAllSpareRoom) {
  const std::string text(100000, 'q');
  ScriptReader r({data(text)});
  Vec<std::uint8_t> buf;
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), text.size());
  EXPECT_EQ(str(buf), text);
  // Each read is offered the whole room left; each time the room runs out the capacity at least
  // doubles (or grows by the 32-byte reservation from nothing), so there are few reads.
  usize filled = 0, cap = 0;
  for (usize k = 0; k + 1 < r.offered.size(); ++k) {
    const usize offered = r.offered[k];
    if (filled == cap) {
      const usize new_cap = filled + offered;
      EXPECT_GE(new_cap, std::max<usize>(2 * cap, cap + 32)) << k;
      cap = new_cap;
    } else {
      EXPECT_EQ(offered, cap - filled) << k;
    }
    filled += offered; // the reader always fills what it gets until the text runs out
  }
  EXPECT_LE(r.offered.size(), 20u);
  EXPECT_EQ(r.offered.back(), buf.capacity() - buf.len()) << "the last read sees the end";
}

TEST(ReadToEnd, ZeroesOnlyForReadersThatAskForIt) {
  for (bool zeroing : {true, false}) {
    SCOPED_TRACE(zeroing);
    // Spare capacity that holds old bytes.
    Vec<std::uint8_t> buf;
    buf.resize(64, 0xAA);
    buf.truncate(3);
    ScriptReader r({data("abc")}, zeroing);
    ASSERT_TRUE(r.read_to_end(buf).is_ok());
    EXPECT_EQ(str(buf), "\xAA\xAA\xAA"
                        "abc");
    ASSERT_FALSE(r.offered_zeroed.empty());
    EXPECT_EQ(r.offered_zeroed[0], zeroing);
  }
}

TEST(ReadToEnd, AppendsAndCountsOnlyNewBytes) {
  Vec<std::uint8_t> buf = Vec<std::uint8_t>::from(test::bytes("head:"));
  ScriptReader r({data("one"), data("two")});
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 6u);
  EXPECT_EQ(str(buf), "head:onetwo");
}

TEST(ReadToEnd, RetriesInterruptedReads) {
  ScriptReader r({fail(EINTR), data("abc"), fail(EINTR), fail(EINTR), data("def")});
  Vec<std::uint8_t> buf;
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 6u);
  EXPECT_EQ(str(buf), "abcdef");
}

TEST(ReadToEnd, KeepsWhatWasReadBeforeAnError) {
  ScriptReader r({data("0123456789"), fail(EIO), data("never")});
  Vec<std::uint8_t> buf;
  auto n = r.read_to_end(buf);
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(n.error().raw_os_error(), EIO);
  // Exactly the ten bytes: no exposed, unfilled tail.
  EXPECT_EQ(buf.len(), 10u);
  EXPECT_EQ(str(buf), "0123456789");
}

TEST(ReadToString, AppendsValidText) {
  String s("> ");
  ScriptReader r({data("h\xC3"), data("\xA9llo \xE2\x82\xAC")}); // a character split across reads
  auto n = r.read_to_string(s);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 10u);
  EXPECT_EQ(s.view(), "> h\xC3\xA9llo \xE2\x82\xAC");
}

TEST(ReadToString, InvalidTextLeavesTheStringAsItWas) {
  const char* bad[] = {
      "ab\xC3",             // ends in half of a two-byte sequence
      "\x80",               // a lone continuation byte
      "\xE0\x80\x80",       // overlong
      "\xED\xA0\x80",       // a surrogate
      "\xF4\x90\x80\x80",   // above U+10FFFF
      "\xC0\x80",           // overlong NUL
      "ok \xF0\x9F\x98\x41" // a bad fourth byte
  };
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    String s("kept");
    const usize cap = s.capacity();
    ScriptReader r({data(b)});
    auto n = r.read_to_string(s);
    ASSERT_TRUE(n.is_err());
    EXPECT_EQ(n.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(test::display(n.error()), "stream did not contain valid UTF-8");
    EXPECT_EQ(s.view(), "kept");
    EXPECT_GE(s.capacity(), cap);
  }
}

TEST(ReadToString, ErrorAfterValidTextKeepsTheText) {
  String s;
  ScriptReader r({data("fine"), fail(ECONNRESET)});
  auto n = r.read_to_string(s);
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(n.error().kind(), ErrorKind::ConnectionReset);
  EXPECT_EQ(s.view(), "fine");
}

TEST(ReadToString, ErrorAfterBrokenTextGivesTheReadersError) {
  String s("x");
  ScriptReader r({data("a\xE2\x82"), fail(ECONNRESET)});
  auto n = r.read_to_string(s);
  ASSERT_TRUE(n.is_err());
  EXPECT_EQ(n.error().kind(), ErrorKind::ConnectionReset);
  EXPECT_EQ(s.view(), "x");
}

TEST(ReadExact, FillsAcrossShortReadsAndRetries) {
  ScriptReader r({data("ab"), fail(EINTR), data("cdef"), data("gh")});
  std::uint8_t buf[6] = {};
  ASSERT_TRUE(r.read_exact(buf).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "abcdef");
  // The rest of the stream is still there.
  std::uint8_t rest[2];
  ASSERT_TRUE(r.read_exact(rest).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 2), "gh");
}

TEST(ReadExact, EndOfStreamIsUnexpectedEof) {
  ScriptReader r({data("abcd")});
  std::uint8_t buf[10] = {};
  auto res = r.read_exact(buf);
  ASSERT_TRUE(res.is_err());
  EXPECT_EQ(res.error().kind(), ErrorKind::UnexpectedEof);
  EXPECT_EQ(test::display(res.error()), "failed to fill whole buffer");
  EXPECT_EQ(test::debug(res.error()),
            R"(Custom { kind: UnexpectedEof, error: "failed to fill whole buffer" })");
  // What was read stays in the buffer.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
}

TEST(ReadExact, OtherErrorsEndIt) {
  ScriptReader r({data("a"), fail(EIO)});
  std::uint8_t buf[3];
  auto res = r.read_exact(buf);
  ASSERT_TRUE(res.is_err());
  EXPECT_EQ(res.error().raw_os_error(), EIO);
}

TEST(ReadVectored, DefaultReadsTheFirstNonEmptySlice) {
  ScriptReader r({data("xyz")});
  std::uint8_t a[2], b[4];
  IoSliceMut slices[] = {IoSliceMut({a, 0}), IoSliceMut(b), IoSliceMut(a)};
  auto n = r.read_vectored(slices);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "xyz");
  EXPECT_EQ(r.offered, std::vector<usize>{4});
}

// A reader that reports more bytes than it was offered would expose bytes it never wrote (or
// make the loop run past the buffer): the loops panic instead.
TEST(LyingReader, Panics) {
  EXPECT_EQ(tavo::test::panic_message([&] {
              ScriptReader r({lie(100)});
              Vec<std::uint8_t> buf;
              (void)r.read_to_end(buf);
            }),
            "a reader reported 100 bytes read into a buffer of 32 bytes");
  EXPECT_EQ(tavo::test::panic_message([&] {
              ScriptReader r({data("ab"), lie(9)});
              std::uint8_t buf[5];
              (void)r.read_exact(buf);
            }),
            "a reader reported 9 bytes read into a buffer of 3 bytes");
  EXPECT_EQ(tavo::test::panic_message([&] {
              ScriptReader r({lie(8193)});
              Sink s;
              (void)copy(r, s);
            }),
            "a reader reported 8193 bytes read into a buffer of 8192 bytes");
}

} // namespace
} // namespace tavo::io
