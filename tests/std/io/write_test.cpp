// The generic write operations: write_all and write_all_vectored over a writer that takes one
// byte per call, zero-length writes, retries, formatted writes and their errors, slice advancing,
// and the panics on writers that report more than they were offered.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "std/io/io_support.hpp"
#include "std/panic_support.hpp"

namespace tavo::io {
namespace {

using test::SlowWriter;

std::span<const std::uint8_t> b(const char* s) {
  return as_bytes(Str(s));
}

TEST(WriteAll, OneBytePerCall) {
  SlowWriter w(1);
  ASSERT_TRUE(w.write_all(b("hello, world")).is_ok());
  EXPECT_EQ(w.out, "hello, world");
  EXPECT_EQ(w.calls, 12);
}

TEST(WriteAll, RetriesInterruptedWrites) {
  SlowWriter w(2);
  // A failed call is counted too: call 1 fails, call 2 takes "ab", calls 3 and 4 fail, call 5
  // takes "cd" and call 6 "e". Two interruptions in a row are retried like a single one.
  w.errors = {{1, EINTR}, {3, EINTR}, {4, EINTR}};
  ASSERT_TRUE(w.write_all(b("abcde")).is_ok());
  EXPECT_EQ(w.out, "abcde");
}

TEST(WriteAll, OtherErrorsKeepWhatWasWritten) {
  SlowWriter w(2);
  w.errors = {{3, EPIPE}};
  auto r = w.write_all(b("abcdefgh"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
  EXPECT_EQ(w.out, "abcd");
}

TEST(WriteAll, ZeroLengthWriteIsWriteZero) {
  SlowWriter w(2);
  // SlowWriter compares the limit with what it holds before a write and does not shorten the write
  // to fit. Holding 0 and then 2 bytes it takes two each time; holding 4 it returns zero. That is
  // how four bytes arrive.
  w.limit = 3; // takes 2, then 1... then nothing
  auto r = w.write_all(b("abcdef"));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::WriteZero);
  EXPECT_EQ(test::display(r.error()), "failed to write whole buffer");
  EXPECT_EQ(w.out, "abcd"); // nothing written is lost
  // With zero bytes per call the very first write makes no progress. write_all has to report that,
  // since trying again would loop forever.
  SlowWriter none(0);
  auto z = none.write_all(b("x"));
  ASSERT_TRUE(z.is_err());
  EXPECT_EQ(z.error().kind(), ErrorKind::WriteZero);
  // Nothing to write is no write at all.
  EXPECT_TRUE(none.write_all(b("")).is_ok());
}

TEST(WriteAllVectored, OneBytePerCallAcrossSlices) {
  SlowWriter w(1);
  // The empty slices must be stepped over. Offered alone, one would make the writer return zero,
  // which looks the same as a writer that is stuck and would end in WriteZero.
  IoSlice slices[] = {IoSlice(Str("")), IoSlice(Str("ab")), IoSlice(Str("")), IoSlice(Str("cde")),
                      IoSlice(Str("f"))};
  std::span<IoSlice> rest(slices);
  ASSERT_TRUE(w.write_all_vectored(rest).is_ok());
  EXPECT_EQ(w.out, "abcdef");
  EXPECT_TRUE(rest.empty());
}

TEST(WriteAllVectored, ErrorsLeaveTheRestInPlace) {
  SlowWriter w(2);
  w.errors = {{2, EINTR}, {4, ECONNRESET}};
  IoSlice slices[] = {IoSlice(Str("abc")), IoSlice(Str("defg"))};
  std::span<IoSlice> rest(slices);
  auto r = w.write_all_vectored(rest);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::ConnectionReset);
  // "ab", an interrupted call, "c" (the rest of the first slice), then the failure.
  EXPECT_EQ(w.out, "abc");
  // What is left describes the unsent bytes: the first slice is gone because its last byte went
  // out in call 3, the second is untouched because call 4 failed before taking anything.
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(rest[0].data()), rest[0].len()), "defg");
  SlowWriter none(0);
  IoSlice one[] = {IoSlice(Str("x"))};
  std::span<IoSlice> all(one);
  auto z = none.write_all_vectored(all);
  ASSERT_TRUE(z.is_err());
  EXPECT_EQ(test::display(z.error()), "failed to write whole buffer");
}

TEST(IoSliceAdvance, DropsCoveredSlicesAndTrimsTheNext) {
  const std::string text = "abcdefg";
  auto sp = test::bytes(text);
  IoSlice slices[] = {IoSlice(sp.first(3)), IoSlice(sp.subspan(3))};
  std::span<IoSlice> s(slices);
  // Five bytes cover the first slice of three and two of the next slice's four, which leaves two
  // bytes starting at offset 5 of the text.
  IoSlice::advance(s, 5);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].len(), 2u);
  EXPECT_EQ(s[0].data(), sp.data() + 5);
  IoSlice::advance(s, 2);
  EXPECT_TRUE(s.empty());
  IoSlice::advance(s, 0);
  EXPECT_TRUE(s.empty());

  std::uint8_t buf[4];
  IoSliceMut m[] = {IoSliceMut({buf, 0}), IoSliceMut({buf, 4})};
  std::span<IoSliceMut> ms(m);
  // Advancing by nothing still drops a leading slice of length zero, so the list afterwards starts
  // with one that has room.
  IoSliceMut::advance(ms, 0);
  ASSERT_EQ(ms.size(), 1u);
  IoSliceMut::advance(ms, 1);
  EXPECT_EQ(ms[0].data(), buf + 1);
  EXPECT_EQ(ms[0].len(), 3u);
}

TEST(IoSliceAdvance, BeyondTheSlicesPanics) {
  auto past_the_end = [] {
    const std::string text = "abcdefg";
    auto sp = test::bytes(text);
    IoSlice slices[] = {IoSlice(sp.first(3)), IoSlice(sp.subspan(3))};
    std::span<IoSlice> s(slices);
    IoSlice::advance(s, 8);
  };
  EXPECT_EQ(tavo::test::panic_message([&] { past_the_end(); }),
            "advancing IoSlice beyond its length");
}

// Reports the same count for whatever it is offered and stores nothing, so the caller's check of
// that count is tested on its own.
struct ClaimingWriter : Write {
  usize claim;
  explicit ClaimingWriter(usize c) : claim(c) {}
  Result<usize> write(std::span<const std::uint8_t>) override { return claim; }
  Result<usize> write_vectored(std::span<const IoSlice>) override { return claim; }
  Result<void> flush() override { return {}; }
};

TEST(LyingWriter, Panics) {
  EXPECT_EQ(tavo::test::panic_message([&] {
              ClaimingWriter w(9);
              (void)w.write_all(b("abc"));
            }),
            "a writer reported 9 bytes written from a buffer of 3 bytes");
  // The vectored path ends in the same message as IoSlice::advance: the count of 9 runs past the
  // single slice of 3 bytes.
  auto vectored = [] {
    ClaimingWriter w(9);
    IoSlice one[] = {IoSlice(Str("abc"))};
    std::span<IoSlice> s(one);
    (void)w.write_all_vectored(s);
  };
  EXPECT_EQ(tavo::test::panic_message([&] { vectored(); }), "advancing IoSlice beyond its length");
}

TEST(WriteFmt, WritesTheExpansion) {
  SlowWriter w(3);
  ASSERT_TRUE(write_to(w, "{} has {:>5} items ({:#x})\n"_f, "box", 42, 255u).is_ok());
  EXPECT_EQ(w.out, "box has    42 items (0xff)\n");
}

TEST(WriteFmt, KeepsTheWritersError) {
  SlowWriter w(100);
  // Each piece of the expansion is its own write: "1" goes out in call 1 and the "-" of call 2
  // fails. The error returned must be the writer's, with its errno, and not the general formatting
  // failure.
  w.errors = {{2, EPIPE}};
  auto r = write_to(w, "{}-{}"_f, 1, 2);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
  EXPECT_EQ(r.error().raw_os_error(), EPIPE);
  EXPECT_EQ(w.out, "1");
}

struct Failing {
  fmt::Result fmt_display(fmt::Formatter&) const { return fmt::Error{}; }
};

// No write has failed here, so there is no I/O error to hand back and write_to makes one of kind
// Other. The literal "a" before the failing argument is already out; the "b" after it does not
// follow.
TEST(WriteFmt, FormattingFailureIsFormatterError) {
  SlowWriter w(100);
  auto r = write_to(w, "a{}b"_f, Failing{});
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::Other);
  EXPECT_EQ(test::debug(r.error()), R"(Custom { kind: Other, error: "formatter error" })");
  EXPECT_EQ(w.out, "a");
}

TEST(WriteVectored, DefaultWritesTheFirstNonEmptySlice) {
  SlowWriter w(100);
  IoSlice slices[] = {IoSlice(Str("")), IoSlice(Str("ab")), IoSlice(Str("cd"))};
  // SlowWriter does not override write_vectored, so the inherited one runs. It hands a single
  // slice to write and reports 2, even though the writer had room for all four bytes.
  auto n = w.write_vectored(slices);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 2u);
  EXPECT_EQ(w.out, "ab");
  EXPECT_FALSE(w.is_write_vectored());
}

TEST(TrivialStreams, Behaviour) {
  Empty e = empty();
  std::uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_EQ(e.read(buf).value(), 0u);
  EXPECT_TRUE(e.fill_buf().value().empty());
  Vec<std::uint8_t> v;
  EXPECT_EQ(e.read_until('\n', v).value(), 0u);

  Sink s = sink();
  EXPECT_EQ(s.write(b("abc")).value(), 3u);
  IoSlice sl[] = {IoSlice(Str("ab")), IoSlice(Str("cde"))};
  EXPECT_EQ(s.write_vectored(sl).value(), 5u);
  EXPECT_TRUE(s.is_write_vectored());
  EXPECT_TRUE(s.flush().is_ok());

  Repeat r = repeat('z');
  EXPECT_EQ(r.read(buf).value(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "zzzz");
  std::uint8_t x[2], y[3];
  IoSliceMut ms[] = {IoSliceMut(x), IoSliceMut(y)};
  EXPECT_EQ(r.read_vectored(ms).value(), 5u);
  EXPECT_EQ(x[1], 'z');
  EXPECT_EQ(y[2], 'z');
}

TEST(DebugForms, SmallRecords) {
  using test::debug;
  EXPECT_EQ(debug(empty()), "Empty { .. }");
  EXPECT_EQ(debug(sink()), "Sink { .. }");
  EXPECT_EQ(debug(repeat(1)), "Repeat { .. }");
  EXPECT_EQ(debug(SeekFrom::Current(-4)), "Current(-4)");
  EXPECT_EQ(debug(SeekFrom::Start(7)), "Start(7)");
  EXPECT_EQ(debug(SeekFrom::End(0)), "End(0)");
  EXPECT_EQ(debug(Initializer::zeroing()), "Initializer(true)");
  EXPECT_EQ(debug(Initializer::nop()), "Initializer(false)");
  std::uint8_t bytes[] = {1, 20, 255};
  EXPECT_EQ(debug(IoSliceMut(bytes)), "[1, 20, 255]");
  EXPECT_EQ(debug(IoSlice(std::span<const std::uint8_t>(bytes))), "[1, 20, 255]");
}

TEST(Copy, MovesEverythingThroughSmallWrites) {
  std::string text;
  // 10 numbers of one digit, 90 of two, 900 of three and 2000 of four, each with a comma, make 20
  // + 270 + 3600 + 10000 = 13890 bytes. The reader gives them in two parts with an interrupted
  // read between, which copy must retry.
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + ",";
  test::ScriptReader r(
      {test::data(text.substr(0, 5000)), test::fail(EINTR), test::data(text.substr(5000))});
  SlowWriter w(7);
  auto n = copy(r, w);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), text.size());
  EXPECT_EQ(w.out, text);
}

TEST(Copy, ReportsErrorsOfEitherSide) {
  test::ScriptReader bad_reader({test::data("abc"), test::fail(EIO)});
  SlowWriter w(100);
  auto r = copy(bad_reader, w);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().raw_os_error(), EIO);
  EXPECT_EQ(w.out, "abc");

  test::ScriptReader reader({test::data("abcdef")});
  SlowWriter stuck(0);
  auto z = copy(reader, stuck);
  ASSERT_TRUE(z.is_err());
  EXPECT_EQ(z.error().kind(), ErrorKind::WriteZero);
}

} // namespace
} // namespace tavo::io
