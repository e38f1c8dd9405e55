// Buffered streams over recording inner streams: the writer's buffer rules and the line logic as
// tables of cases (each case: what was written before, the call under test, the inner writer's
// replies, then the result, the inner calls and what stays buffered), the reader's refill and
// bypass rules, destruction, and the panics for lying inner streams.
#include <cerrno>
#include <string>
#include <vector>

#include <tavo/io.hpp>

#include "std/io/io_support.hpp"
#include "std/panic_support.hpp"

namespace tavo::io {
namespace {

using test::calls_since;
using test::claim;
using test::fail_with;
using test::outcome;
using test::Recorder;
using test::Reply;
using test::take;

// Returns a view, so the string must outlive its use. A temporary such as b("abc") lives until the
// end of the full expression, which is enough for a call argument.
std::span<const std::uint8_t> b(const std::string& s) {
  return test::bytes(s);
}
std::string str(std::span<const std::uint8_t> s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

enum class Op { Write, WriteAll, WriteVectored, Flush };

// One call on the writer under test, with the replies the inner writer gives to the calls it
// causes. Once the replies run out, the inner writer takes all it is offered, within the budget if
// there is one.
struct Step {
  Op op;
  std::vector<std::string> input; // one item, except for WriteVectored
  std::vector<Reply> replies = {};
};

struct Case {
  const char* name;
  usize capacity;
  std::vector<Step> before; // run first (their inner calls are not checked)
  Step step;
  // The outcome as text: a byte count, "ok" for a success without a value, or "err" followed by
  // the OS error number or the message.
  std::string result;
  // An entry is the text offered, alone if it was all taken. Otherwise "|" follows with the part
  // that was taken, so "123456789|123" is a short write, "456789|" took nothing and "|!" is a
  // failure. The prefix "v:" marks a gathered write, its slices shown joined.
  std::vector<std::string> calls; // the inner calls of `step`
  std::string buffered;
  // When these bytes are used up, the next inner write fails with error 28.
  std::optional<usize> budget = std::nullopt; // bytes the inner writer takes in all, during `step`
  // False makes the inner writer report that it does not support gathered writes, which changes
  // how the shim handles slices.
  bool gathers = true;
};

// A template so that the same steps can drive either the BufWriter or the shim over it.
template <class Target>
std::string run_step(Target& t, Recorder& rec, const Step& s) {
  // The replies are queued before the call, because the inner writes they answer happen during it.
  for (const Reply& r : s.replies) rec.script.push_back(r);
  std::vector<IoSlice> slices;
  // The slices point into the strings of `s`, which outlive the call.
  for (const std::string& in : s.input) slices.emplace_back(b(in));
  switch (s.op) {
  case Op::Write: return outcome(t.write(b(s.input.at(0))));
  case Op::WriteAll: return outcome(t.write_all(b(s.input.at(0))));
  case Op::WriteVectored: return outcome(t.write_vectored(slices));
  case Op::Flush: return outcome(t.flush());
  }
  // Reached only if `op` holds none of the enumerators; "?" matches no expected result, so the
  // case would fail.
  return "?";
}

// Runs a case on a BufWriter directly (line = false) or through a LineWriterShim over it.
void run_case(const Case& c, bool line) {
  SCOPED_TRACE(c.name);
  auto w = BufWriter<Recorder>::with_capacity(c.capacity, Recorder(c.gathers));
  // The shim works on `w` without owning it, so the buffer can be inspected through `w` whichever
  // path ran.
  LineWriterShim<Recorder> shim(w);
  // A reference to the recorder inside `w`, through which replies and the budget are set between
  // steps.
  Recorder& rec = w.get_mut();
  for (const Step& s : c.before) {
    const std::string r = line ? run_step(shim, rec, s) : run_step(w, rec, s);
    // Only a result that starts with "err" stops the set-up; short counts are allowed, as some
    // cases need them. The assertion leaves run_case alone, so the remaining cases still run.
    ASSERT_EQ(r.rfind("err", 0), std::string::npos) << "set-up step failed: " << r;
  }
  // A reply left over from the set-up would answer the first inner call of the step under test and
  // shift all the later replies.
  ASSERT_TRUE(rec.script.empty());
  // Marks where the step's own calls begin, so that the set-up's calls are left out of the
  // comparison.
  const usize from = rec.offered.size();
  // Set after the set-up, so that bytes written there are not charged to it.
  rec.budget = c.budget;
  const std::string result = line ? run_step(shim, rec, c.step) : run_step(w, rec, c.step);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(calls_since(rec, from), c.calls);
  EXPECT_EQ(str(w.buffer()), c.buffered);
  // Holds in all cases, whatever was refused or failed: the buffer does not grow past its
  // capacity.
  EXPECT_LE(w.buffer().size(), w.capacity());
}

// With a capacity of 8 and an empty buffer, 8 bytes bypass the buffer and 7 are kept. With 7 bytes
// held, 2 more do not fit, so the 7 go out first and "89" is then buffered. The bypass in write is
// a single attempt, so a short count or Interrupted goes back to the caller; a flush must empty
// the buffer, so it goes on after a short write and retries Interrupted.
TEST(BufWriter, BufferRules) {
  // A flush that stops early must drop exactly the bytes that were accepted: after 3 of
  // "0123456789" the buffer holds "3456789", so a later flush neither repeats nor loses any. In
  // the last case take(100) answers the flush of "x", which leaves take(6) for the gathered write;
  // its 3 refused bytes are reported by the count 6 and are not buffered.
  const std::vector<Case> cases = {
      {"a write of the capacity with an empty buffer goes straight through",
       8,
       {},
       {Op::Write, {"12345678"}},
       "8",
       {"12345678"},
       ""},
      {"a smaller write is buffered", 8, {}, {Op::Write, {"1234567"}}, "7", {}, "1234567"},
      {"a write that does not fit flushes the buffer first",
       8,
       {{Op::Write, {"1234567"}}},
       {Op::Write, {"89"}},
       "2",
       {"1234567"},
       "89"},
      {"the bypass is one attempt and may be short",
       8,
       {},
       {Op::Write, {"123456789"}, {take(3)}},
       "3",
       {"123456789|123"},
       ""},
      {"the bypass returns Interrupted",
       8,
       {},
       {Op::Write, {"123456789"}, {fail_with(EINTR)}},
       "err 4",
       {"123456789|!"},
       ""},
      {"a failed flush takes nothing of the new bytes",
       8,
       {{Op::Write, {"1234567"}}},
       {Op::Write, {"89"}, {fail_with(EIO)}},
       "err 5",
       {"1234567|!"},
       "1234567"},
      {"a flush that takes 3 of 10 and fails keeps the other 7 at the front",
       16,
       {{Op::WriteAll, {"0123456789"}}},
       {Op::Flush, {}, {take(3), fail_with(EIO)}},
       "err 5",
       {"0123456789|012", "3456789|!"},
       "3456789"},
      {"a zero write while flushing",
       16,
       {{Op::WriteAll, {"0123456789"}}},
       {Op::Flush, {}, {take(4), take(0)}},
       "err failed to write the buffered data",
       {"0123456789|0123", "456789|"},
       "456789"},
      {"Interrupted is retried while flushing",
       8,
       {{Op::Write, {"abc"}}},
       {Op::Flush, {}, {fail_with(EINTR)}},
       "ok",
       {"abc|!", "abc"},
       ""},
      {"write_all bypasses with the inner write_all",
       8,
       {},
       {Op::WriteAll, {"123456789"}, {take(4)}},
       "ok",
       {"123456789|1234", "56789"},
       ""},
      {"write_all that does not fit flushes first",
       8,
       {{Op::Write, {"12345"}}},
       {Op::WriteAll, {"6789"}},
       "ok",
       {"12345"},
       "6789"},
      {"slices that fit are buffered in order",
       8,
       {},
       {Op::WriteVectored, {"ab", "", "cd"}},
       "4",
       {},
       "abcd"},
      {"slices of the capacity or more go straight through, gathered",
       8,
       {{Op::Write, {"x"}}},
       {Op::WriteVectored, {"12345", "6789"}, {take(100), take(6)}},
       "6",
       {"x", "v:123456789|123456"},
       ""},
  };
  // False runs the cases on the BufWriter itself, without the line logic.
  for (const Case& c : cases) run_case(c, false);
}

// Input is split after its last newline: the lines go out and the rest is buffered. With "abc"
// held and "def\nghi" given, write flushes "abc" and then offers "def\n" once, while write_all
// appends the lines and sends "abcdef\n" in one call. A buffer that ends in a newline holds a line
// that should already be out, so it is flushed before a partial line is added; otherwise "x\n"
// would wait behind "y".
TEST(LineWriterShim, LineRules) {
  // After a short line write the refused lines are buffered as far as they fit, preferably ending
  // at a newline. With capacity 8 and 1 byte taken of "01\n345\n789abcdef\n", the next 8 bytes are
  // "1\n345\n78", so "1\n345\n" is kept and the result is 1 + 6 = 7. Vectored writes split between
  // slices, so "c\nd" goes out whole with its "d". In the full-buffer case 2 bytes are written,
  // then "bcd" and one byte of "efg" fill the 4, giving 6.
  const std::vector<Case> cases = {
      {"a partial line is buffered", 1024, {}, {Op::Write, {"abc"}}, "3", {}, "abc"},
      {"write: the buffer, then the lines directly, then the partial line is buffered",
       1024,
       {{Op::WriteAll, {"abc"}}},
       {Op::Write, {"def\nghi"}},
       "7",
       {"abc", "def\n"},
       "ghi"},
      {"write_all: the lines join the buffer and go in one write",
       1024,
       {{Op::WriteAll, {"abc"}}},
       {Op::WriteAll, {"def\nghi"}},
       "ok",
       {"abcdef\n"},
       "ghi"},
      {"write: a completed line left in the buffer is flushed before a partial one",
       1024,
       {{Op::Write, {"ax\n"}, {take(1)}}},
       {Op::Write, {"y"}},
       "1",
       {"x\n"},
       "y"},
      {"write_all: the same",
       1024,
       {{Op::Write, {"ax\n"}, {take(1)}}},
       {Op::WriteAll, {"y"}},
       "ok",
       {"x\n"},
       "y"},
      {"a short line write buffers the unwritten lines, not the partial line",
       1024,
       {},
       {Op::Write, {"aaa\nbbbbb\ncc"}, {take(4)}},
       "10",
       {"aaa\nbbbbb\n|aaa\n"},
       "bbbbb\n"},
      {"a line write that takes nothing takes nothing",
       1024,
       {{Op::WriteAll, {"q"}}},
       {Op::Write, {"ab\ncd"}, {take(100), take(0)}},
       "0",
       {"q", "ab\n|"},
       ""},
      {"unwritten lines beyond the capacity: a capacity's worth without a newline",
       8,
       {},
       {Op::Write, {"0123456789\nab\n"}, {take(2)}},
       "10",
       {"0123456789\nab\n|01"},
       "23456789"},
      {"unwritten lines beyond the capacity: up to the last newline within reach",
       8,
       {},
       {Op::Write, {"01\n345\n789abcdef\n"}, {take(1)}},
       "7",
       {"01\n345\n789abcdef\n|0"},
       "1\n345\n"},
      {"a partial line of the capacity or more passes through",
       4,
       {{Op::WriteAll, {"ab"}}},
       {Op::Write, {"abcdef"}},
       "6",
       {"ab", "abcdef"},
       ""},
      {"write: a failed flush takes nothing",
       1024,
       {{Op::WriteAll, {"abc"}}},
       {Op::Write, {"d\ne"}, {fail_with(EIO)}},
       "err 5",
       {"abc|!"},
       "abc"},
      {"write: Interrupted on the line write is returned",
       1024,
       {},
       {Op::Write, {"a\nb"}, {fail_with(EINTR)}},
       "err 4",
       {"a\n|!"},
       ""},
      {"write: Interrupted while flushing is retried",
       1024,
       {{Op::WriteAll, {"xy"}}},
       {Op::Write, {"a\nb"}, {fail_with(EINTR)}},
       "3",
       {"xy|!", "xy", "a\n"},
       "b"},
      {"write: a zero write while flushing fails and keeps the buffer",
       1024,
       {{Op::WriteAll, {"xy"}}},
       {Op::Write, {"a\n"}, {take(0)}},
       "err failed to write the buffered data",
       {"xy|"},
       "xy"},
      {"write: a failing flush keeps what it did not write",
       1024,
       {{Op::WriteAll, {"abcdef"}}},
       {Op::Write, {"\n"}, {take(2), fail_with(EIO)}},
       "err 5",
       {"abcdef|ab", "cdef|!"},
       "cdef"},
      {"write_all with an empty buffer writes the lines directly to the end",
       1024,
       {},
       {Op::WriteAll, {"ab\ncd\nef"}, {take(2), take(2)}},
       "ok",
       {"ab\ncd\n|ab", "\ncd\n|\nc", "d\n"},
       "ef"},
      {"write_all fails after part of a line was handed on",
       1024,
       {},
       {Op::WriteAll, {"abcdefgh\nxy"}},
       "err 28",
       {"abcdefgh\n|abcd", "efgh\n|!"},
       "",
       4},
      {"write_all: a failed joined flush keeps the unwritten bytes, not the tail",
       1024,
       {{Op::WriteAll, {"12"}}},
       {Op::WriteAll, {"ab\ncd"}},
       "err 28",
       {"12ab\n|12a", "b\n|!"},
       "b\n",
       3},
      {"write_all: lines larger than the capacity after buffered bytes",
       4,
       {{Op::WriteAll, {"ab"}}},
       {Op::WriteAll, {"cdefg\nh"}},
       "ok",
       {"ab", "cdefg\n"},
       "h"},
      {"vectored: the slice with the last newline goes with the lines",
       1024,
       {{Op::WriteAll, {"q"}}},
       {Op::WriteVectored, {"ab", "c\nd", "ef"}},
       "7",
       {"q", "v:abc\nd"},
       "ef"},
      {"vectored: a newline in an earlier slice",
       1024,
       {},
       {Op::WriteVectored, {"a\n", "b", "c"}},
       "4",
       {"v:a\n"},
       "bc"},
      {"vectored: a short line write buffers nothing",
       1024,
       {},
       {Op::WriteVectored, {"ab\n", "cd"}, {take(2)}},
       "2",
       {"v:ab\n|ab"},
       ""},
      {"vectored: a line write that takes nothing",
       1024,
       {},
       {Op::WriteVectored, {"a\n", "b"}, {take(0)}},
       "0",
       {"v:a\n|"},
       ""},
      {"vectored: a failed line write",
       1024,
       {},
       {Op::WriteVectored, {"a\n", "b"}, {fail_with(EIO)}},
       "err 5",
       {"v:a\n|!"},
       ""},
      {"vectored: no newline flushes a completed line, then buffers every slice",
       1024,
       {{Op::Write, {"ax\n"}, {take(1)}}},
       {Op::WriteVectored, {"y", "z"}},
       "2",
       {"x\n"},
       "yz"},
      {"vectored: the tail stops where the buffer is full",
       4,
       {},
       {Op::WriteVectored, {"a\n", "bcd", "efg"}},
       "6",
       {"v:a\n"},
       "bcde"},
      {"vectored: no newline and the capacity or more goes straight through",
       4,
       {},
       {Op::WriteVectored, {"ab", "cde"}},
       "5",
       {"v:abcde"},
       ""},
      {"vectored over a writer that does not gather: the first non-empty slice",
       1024,
       {},
       {Op::WriteVectored, {"", "ab\nc", "d"}},
       "4",
       {"ab\n"},
       "c",
       std::nullopt,
       false},
  };
  // True sends the set-up steps as well as the tested step through the shim.
  for (const Case& c : cases) run_case(c, true);
}

TEST(LineWriter, CapacitiesAndDelegation) {
  LineWriter<Recorder> lw{Recorder()};
  // The line writer's default buffer is 1024 bytes, separate from the DEFAULT_BUF_SIZE used by the
  // plain reader and writer.
  EXPECT_EQ(lw.buf_writer().capacity(), 1024u);
  EXPECT_EQ(BufWriter<Recorder>(Recorder()).capacity(), DEFAULT_BUF_SIZE);
  EXPECT_EQ(BufReader<Empty>(Empty()).capacity(), DEFAULT_BUF_SIZE);
  ASSERT_TRUE(write_to(lw, "{} and {}\nthen "_f, 1, 2).is_ok());
  // The newline pushes the first line out, while "then " stays buffered until the explicit flush.
  EXPECT_EQ(lw.get_ref().out, "1 and 2\n");
  ASSERT_TRUE(lw.flush().is_ok());
  EXPECT_EQ(lw.get_ref().out, "1 and 2\nthen ");
  // Sending a finished line does not flush the inner writer; the single flush counted here is the
  // explicit one.
  EXPECT_EQ(lw.get_ref().flushes, 1);
  EXPECT_EQ(test::debug(lw), "LineWriter { writer: .., buffer: 0/1024 }");
}

TEST(BufWriter, NeverReallocates) {
  auto w = BufWriter<Recorder>::with_capacity(16, Recorder());
  ASSERT_TRUE(w.write(b("x")).is_ok());
  // The address of the buffer's storage, taken once a byte is in it. Growth would normally move
  // the block and show up as a different address.
  const std::uint8_t* block = w.buffer().data();
  // The lengths run from 0 to 6, and "bc" adds 2, so no single write reaches the capacity of 16
  // and the bytes all pass through the buffer, which fills and is flushed many times.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(w.write(b(std::string(usize(i % 7), 'a'))).is_ok());
    ASSERT_TRUE(w.write_all(b("bc")).is_ok());
    ASSERT_LE(w.buffer().size(), 16u);
    if (!w.buffer().empty()) {
      EXPECT_EQ(w.buffer().data(), block);
    }
  }
}

// A writer that forwards to a Recorder outside the object under test, so calls made by its
// destructor can be inspected afterwards.
struct Via : Write {
  // Not owned: the recorder must outlive the writer, which is why the tests declare it outside the
  // block that holds the writer. Moving a Via keeps it pointing at the same recorder.
  Recorder* rec;
  explicit Via(Recorder& r) : rec(&r) {}
  Result<usize> write(std::span<const std::uint8_t> buf) override { return rec->write(buf); }
  // Forwarded together with is_write_vectored, so that the writer under test sees the recorder's
  // own answers about gathering and not those of the base class.
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return rec->write_vectored(bufs);
  }
  bool is_write_vectored() const override { return rec->is_write_vectored(); }
  Result<void> flush() override { return rec->flush(); }
};

TEST(BufWriter, DestructorFlushesOnceAndDropsErrors) {
  // The replies are for the destructor's writes: one byte of "abc" is taken, then the write of the
  // remaining "bc" fails.
  Recorder rec({take(1), fail_with(EIO)});
  {
    // The inner block ends the life of both writers before the recorder is examined.
    auto w = BufWriter<Via>::with_capacity(16, Via(rec));
    ASSERT_TRUE(w.write(b("abc")).is_ok());
    // Moved: only the new owner flushes.
    BufWriter<Via> moved(std::move(w));
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_EQ(test::debug(w), "BufWriter { writer: .., buffer: 0/16 }");
    // Moving hands over the buffered bytes without writing them.
    EXPECT_TRUE(rec.offered.empty());
  }
  // One flush_buf (a short write, then a failing one), the error dropped, no retry.
  EXPECT_EQ(calls_since(rec), (std::vector<std::string>{"abc|a", "bc|!"}));
  // The destructor empties the buffer into the inner writer but does not call the inner flush.
  EXPECT_EQ(rec.flushes, 0);
}

// When the inner write throws, the writer cannot know how much of its buffer was accepted. Its
// destructor runs during unwinding and must not offer "abcde" again, as that could write bytes
// twice.
TEST(BufWriter, NoFlushAfterAPanickedInnerWrite) {
  Recorder rec;
  // The inner write leaves by an exception, the way a panic that unwinds does.
  try {
    auto w = BufWriter<Via>::with_capacity(8, Via(rec));
    ASSERT_TRUE(w.write(b("abcde")).is_ok());
    // Queued after the first write, which only buffers. The next 4 bytes do not fit beside the 5
    // held in a buffer of 8, so the flush they force meets this reply.
    rec.script.push_back(test::throw_out());
    (void)w.write(b("fghi"));
    FAIL() << "the inner write did not throw";
  } catch (const test::Thrown&) {
  }
  // A single call: a flush from the destructor would have added a second one.
  EXPECT_EQ(calls_since(rec), std::vector<std::string>{"abcde|!"});
  // Without the panic, the same writer flushes in its destructor.
  Recorder calm;
  {
    auto w = BufWriter<Via>::with_capacity(8, Via(calm));
    ASSERT_TRUE(w.write(b("abcde")).is_ok());
  }
  // The control: without the exception the destructor does write, so the missing call above is due
  // to the panic and not to a destructor that does nothing.
  EXPECT_EQ(calls_since(calm), std::vector<std::string>{"abcde"});
}

TEST(LineWriter, FormattedTextIsWriteAllPerPiece) {
  // write_fmt appends short pieces without a newline directly; the inner calls must be exactly
  // those of write_all on each piece in turn.
  struct Pieces {
    usize capacity;
    // `before` is put straight into the buffer, and the three pieces are then formatted in order.
    std::string before, a, b, c;
  };
  // The cases cover pieces that fill or overflow the buffer, a newline inside or at the end of a
  // piece, a completed line already waiting, empty pieces, and a capacity of 0, where nothing can
  // be held back.
  const std::vector<Pieces> cases = {
      {8, "", "ab", "cd", "ef\n"},    {8, "", "abcd", "efg", "h"}, {8, "abc", "de", "f", "g"},
      {8, "x\n", "a", "b", "c"},      {8, "", "a\nb", "c", "d\n"}, {4, "", "abcd", "e", "f\n"},
      {8, "abcdefg", "h", "i", "\n"}, {8, "", "", "", ""},         {0, "", "ab", "c\n", "d"},
  };
  for (const Pieces& c : cases) {
    SCOPED_TRACE(c.before + "|" + c.a + "|" + c.b + "|" + c.c);
    // Declared outside the block so that the final comparison also covers what the two destructors
    // write.
    Recorder via_fmt, via_all;
    {
      auto x = LineWriter<Via>::with_capacity(c.capacity, Via(via_fmt));
      auto y = LineWriter<Via>::with_capacity(c.capacity, Via(via_all));
      // `before` goes into the buffer as it is; "x\n" leaves a completed line there.
      ASSERT_TRUE(x.buf_writer().write_all(b(c.before)).is_ok());
      ASSERT_TRUE(y.buf_writer().write_all(b(c.before)).is_ok());
      ASSERT_TRUE(write_to(x, "{}{}{}"_f, Str(c.a), Str(c.b), Str(c.c)).is_ok());
      // The reference behaviour: the same pieces, one write_all for each.
      for (const std::string* p : {&c.a, &c.b, &c.c}) ASSERT_TRUE(y.write_all(b(*p)).is_ok());
      // The buffers are compared before the destructors empty them; equal inner calls alone would
      // not show where the pending bytes stood.
      EXPECT_EQ(str(x.buf_writer().buffer()), str(y.buf_writer().buffer()));
    }
    EXPECT_EQ(calls_since(via_fmt), calls_since(via_all));
  }
}

// into_inner flushes first and then gives up the inner writer, which leaves the BufWriter without
// one. A later write then panics and does not lose its bytes silently.
TEST(BufWriter, IntoInnerAndTheMissingWriter) {
  auto w = BufWriter<Recorder>::with_capacity(8, Recorder());
  ASSERT_TRUE(w.write(b("abc")).is_ok());
  // into_inner is called on an rvalue, so the caller has to give the writer up explicitly.
  auto inner = std::move(w).into_inner();
  ASSERT_TRUE(inner.is_ok());
  EXPECT_EQ(inner.value().out, "abc");
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_EQ(tavo::test::panic_message([&] { (void)w.write(b("x")); }),
            "called `Option::unwrap()` on a `None` value");

  auto failing = BufWriter<Recorder>::with_capacity(8, Recorder({fail_with(EIO)}));
  ASSERT_TRUE(failing.write(b("abc")).is_ok());
  auto r = std::move(failing).into_inner();
  ASSERT_TRUE(r.is_err());
  // A flush that fails inside into_inner yields an error that still carries the OS code.
  EXPECT_EQ(r.error().raw_os_error(), EIO);
}

// A count larger than what was offered would move the writer's position past its data, so it must
// panic on each path that uses such a count. The five lambdas are built to offer exactly 3 bytes
// to a writer that claims 9, so one message fits them all.
TEST(BufWriter, LyingInnerWritersPanic) {
  const char* msg = "a writer reported 9 bytes written from a buffer of 3 bytes";
  // The write only buffers, since 3 is below the capacity of 8; the false count arrives in
  // flush_buf.
  auto flushing = [] {
    auto w = BufWriter<Recorder>::with_capacity(8, Recorder({claim(9)}));
    (void)w.write(b("abc"));
    (void)w.flush_buf();
  };
  // With a capacity of 2 the 3 bytes bypass the buffer, so the check on the direct write is the
  // one reached.
  auto bypassing = [] {
    auto w = BufWriter<Recorder>::with_capacity(2, Recorder({claim(9)}));
    (void)w.write(b("abc"));
  };
  // The slices add up to 3 bytes, again above the capacity, so they go out as one gathered write.
  auto gathering = [] {
    auto w = BufWriter<Recorder>::with_capacity(2, Recorder({claim(9)}));
    const IoSlice s[] = {IoSlice(Str("ab")), IoSlice(Str("c"))};
    (void)w.write_vectored(s);
  };
  // Of the 4 bytes given, only the line "ab\n" is offered, which keeps the size in the message at
  // 3.
  auto line = [] {
    LineWriter<Recorder> lw{Recorder({claim(9)})};
    (void)lw.write(b("ab\nc"));
  };
  // The slices up to the last newline hold 1 + 2 bytes; "c" belongs to the tail and is not
  // offered.
  auto line_gathering = [] {
    LineWriter<Recorder> lw{Recorder({claim(9)})};
    const IoSlice s[] = {IoSlice(Str("a")), IoSlice(Str("b\n")), IoSlice(Str("c"))};
    (void)lw.write_vectored(s);
  };
  EXPECT_EQ(tavo::test::panic_message(flushing), msg);
  EXPECT_EQ(tavo::test::panic_message(bypassing), msg);
  EXPECT_EQ(tavo::test::panic_message(gathering), msg);
  EXPECT_EQ(tavo::test::panic_message(line), msg);
  EXPECT_EQ(tavo::test::panic_message(line_gathering), msg);
}

// A reader that serves a fixed text in pieces of at most `piece` bytes, recording the sizes it
// was offered.
class PieceReader : public Read {
 public:
  PieceReader(std::string text, usize piece) : text_(std::move(text)), piece_(piece) {}
  Result<usize> read(std::span<std::uint8_t> buf) override {
    // Recorded before the error check, so that failed reads are counted as well.
    offered.push_back(buf.size());
    if (!errors.empty()) {
      const int e = errors.front();
      // An entry serves one read and is then dropped. The error is returned before any text is
      // copied, so a failed read loses nothing.
      errors.erase(errors.begin());
      if (e != 0) return Err(Error::from_raw_os_error(e));
    }
    // The smallest of the room offered, the piece size and the text left. at_ never passes the end
    // of the text, so the subtraction cannot wrap; at the end n is 0, which signals end of input.
    const usize n = std::min({buf.size(), piece_, text_.size() - at_});
    std::memcpy(buf.data(), text_.data() + at_, n);
    at_ += n;
    return n;
  }
  Result<usize> read_vectored(std::span<IoSliceMut> bufs) override {
    // Counts the vectored calls, then uses the default of Read, which goes through read and so
    // also adds to `offered`.
    ++vectored;
    return Read::read_vectored(bufs);
  }
  // This reader only writes into the buffer it is given, so the block need not be zeroed for it.
  Initializer initializer() const override { return Initializer::nop(); }
  std::vector<usize> offered;
  std::vector<int> errors; // one per read; 0 = no error
  int vectored = 0;

 private:
  std::string text_;
  usize at_ = 0;
  usize piece_;
};

TEST(BufReader, BypassAndRefill) {
  const std::string text(20000, 'x');
  // The piece size exceeds the text, so only the size of the request limits a read.
  BufReader<PieceReader> r{PieceReader(text, 100000)};
  std::vector<std::uint8_t> big(16384);
  // Empty buffer, large request: straight to the inner reader.
  auto n = r.read(big);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 16384u);
  EXPECT_EQ(r.get_ref().offered, std::vector<usize>{16384});
  // One byte: a whole block is read ahead, one byte handed out.
  std::uint8_t one[1];
  n = r.read(one);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 1u);
  // The one-byte request became a read of the full default block, 8192 bytes, although only 20000
  // - 16384 = 3616 bytes of text were left.
  EXPECT_EQ(r.get_ref().offered, (std::vector<usize>{16384, 8192}));
  EXPECT_EQ(r.buffer().size(), 20000u - 16384 - 1);
  // A large request with bytes buffered is served from the buffer.
  n = r.read(big);
  ASSERT_TRUE(n.is_ok());
  // The 3615 buffered bytes are returned as a short read, even though the request has room for
  // more. Going to the inner reader first would put later bytes ahead of these.
  EXPECT_EQ(n.value(), 20000u - 16384 - 1);
  EXPECT_EQ(r.get_ref().offered.size(), 2u);
  EXPECT_EQ(test::debug(r), "BufReader { reader: .., buffer: 0/8192 }");
}

TEST(BufReader, FillBufConsumeAndErrors) {
  // Pieces of 5 in a block of 8 mean that a refill brings fewer bytes than asked for, and that the
  // text arrives as "hello", " worl", "d\nnex" and "t".
  auto r = BufReader<PieceReader>::with_capacity(8, PieceReader("hello world\nnext", 5));
  r.get_mut().errors = {EIO};
  auto a = r.fill_buf();
  ASSERT_TRUE(a.is_err());
  EXPECT_EQ(a.error().raw_os_error(), EIO);
  // A failed refill must not expose any bytes of the block as data.
  EXPECT_TRUE(r.buffer().empty());
  a = r.fill_buf();
  ASSERT_TRUE(a.is_ok());
  EXPECT_EQ(str(a.value()), "hello");
  r.consume(2);
  EXPECT_EQ(str(r.buffer()), "llo");
  // fill_buf does not refill while bytes remain.
  EXPECT_EQ(str(r.fill_buf().value()), "llo");
  // Only 3 bytes remain, so consuming 100 stops at the end of the buffer and does not move the
  // position past it.
  r.consume(100); // clamped
  EXPECT_TRUE(r.buffer().empty());
  // An error leaves the (now empty) positions alone; the read after it refills.
  r.get_mut().errors = {EINTR};
  EXPECT_TRUE(r.fill_buf().is_err());
  String line;
  // Needs two refills: " worl" has no newline, and "d\nnex" supplies the rest of the line. The
  // "nex" behind the newline stays buffered for the next call.
  auto got = r.read_line(line);
  ASSERT_TRUE(got.is_ok());
  EXPECT_EQ(got.value(), 7u);
  EXPECT_EQ(line.view(), " world\n");
  Vec<std::uint8_t> rest;
  // No newline follows, so the read ends at the end of input with "nex" and "t" joined, which is a
  // success and not an error.
  ASSERT_TRUE(r.read_until('\n', rest).is_ok());
  EXPECT_EQ(test::str(rest), "next");
  // Every refill asked for the whole block.
  for (usize o : r.get_ref().offered) EXPECT_EQ(o, 8u);
}

TEST(BufReader, VectoredReadsSpreadTheBuffer) {
  auto r = BufReader<PieceReader>::with_capacity(8, PieceReader("abcdefghij", 100));
  std::uint8_t x[3], y[2], z[10];
  // The sizes 3, 2 and 10 add up to 15. The choice between bypass and buffer goes by this total,
  // not by a single slice.
  IoSliceMut s[] = {IoSliceMut(std::span(x)), IoSliceMut(std::span(y)), IoSliceMut(std::span(z))};
  // 15 bytes asked with an empty buffer of 8: bypass, through the inner read_vectored.
  auto n = r.read_vectored(s);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(r.get_ref().vectored, 1);
  EXPECT_EQ(n.value(), 3u); // the default read_vectored fills the first slice
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x), 3), "abc");
  // 5 bytes asked: refill (8 bytes: "defghij"), spread over the slices in order.
  IoSliceMut small[] = {IoSliceMut(std::span(x)), IoSliceMut(std::span(y))};
  n = r.read_vectored(small);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(n.value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(x), 3) + std::string(reinterpret_cast<char*>(y), 2),
            "defgh");
  // The refill brought 7 bytes, 5 were handed out as "def" and "gh", and the last two wait for the
  // next read.
  EXPECT_EQ(str(r.buffer()), "ij");
  // Still 1, because a refill uses the plain read even when the caller's request was vectored.
  EXPECT_EQ(r.get_ref().vectored, 1);
}

TEST(BufReader, ZeroesItsBlockOnlyWhenTheReaderAsks) {
  // The flag makes this reader ask for zeroed memory, unlike PieceReader, whose initializer does
  // nothing.
  test::ScriptReader zeroing({test::data("ab")}, true);
  BufReader<test::ScriptReader> r(std::move(zeroing));
  ASSERT_TRUE(r.fill_buf().is_ok());
  ASSERT_EQ(r.get_ref().offered_zeroed.size(), 1u);
  // The reader noted the state of the block as it was offered, before putting its own bytes there.
  EXPECT_TRUE(r.get_ref().offered_zeroed[0]);
}

TEST(BufReader, LyingInnerReadersPanic) {
  // The claim of 9 is one more than the block of 8 that a refill offers. Accepting it would let
  // buffer() expose a byte beyond the block.
  auto lying = [] {
    auto r = BufReader<test::ScriptReader>::with_capacity(8, test::ScriptReader({test::lie(9)}));
    (void)r.fill_buf();
  };
  EXPECT_EQ(tavo::test::panic_message(lying),
            "a reader reported 9 bytes read into a buffer of 8 bytes");
}

} // namespace
} // namespace tavo::io
