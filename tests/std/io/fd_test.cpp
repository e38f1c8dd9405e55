// FileDesc over real descriptors: pipes and files, vectored and positioned calls, close-on-exec
// and non-blocking mode, ownership; read_to_end on a pipe whose every blocked read is interrupted
// by SIGALRM (a no-op handler installed without SA_RESTART) before a writer thread sends more; the
// cvt conventions. The per-call clamps are checked by tests/programs/io_syscalls.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "std/blocking_support.hpp"
#include "std/io/io_support.hpp"
#include "std/process_support.hpp"

namespace tavo::io {
namespace {

using test::str;
using namespace tavo::literals;

// Checks descriptor wrappers against real kernel objects, mostly pipes whose two ends are owned by
// this struct for the length of a test. Both ends start at -1 and are filled once pipe2 has
// succeeded; the check there is an EXPECT because a fatal assertion can't return from a
// constructor. Most tests write a few bytes first and then read them on the same thread. The
// interrupted reads need a second thread, which works in step with the reading one through the
// alarm counter and a stop flag. The cvt tests use no descriptor and set errno by hand.
struct Pipe {
  FileDesc r{-1}, w{-1};
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    r = FileDesc(fds[0]);
    w = FileDesc(fds[1]);
  }
};

// F_GETFD changes nothing and fails on a closed number. It tells only that the number is in use,
// so a number reused by another open would also count as open.
bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

TEST(FileDesc, ReadsAndWritesAPipe) {
  Pipe p;
  // Five bytes fit in the pipe's buffer, so the write can't block although nobody is reading yet.
  ASSERT_EQ(p.w.write(as_bytes("hello")).value(), 5u);
  std::uint8_t buf[16];
  auto n = p.r.read(buf);
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n.value()), "hello");

  // The empty slice in the middle must neither stop the call nor add to the count: 2 + 0 + 3 = 5.
  // On the way back the same bytes split differently, one into x and four into y.
  IoSlice out[] = {IoSlice(Str("ab")), IoSlice(Str("")), IoSlice(Str("cde"))};
  ASSERT_EQ(p.w.write_vectored(out).value(), 5u);
  std::uint8_t x[1], y[4];
  IoSliceMut in[] = {IoSliceMut(x), IoSliceMut(y)};
  ASSERT_EQ(p.r.read_vectored(in).value(), 5u);
  EXPECT_EQ(x[0], 'a');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(y), 4), "bcde");
}

TEST(FileDesc, ErrorsAreOsErrors) {
  Pipe p;
  std::uint8_t buf[1];
  auto r = p.w.read(buf); // the write end is not readable
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().raw_os_error(), EBADF);
  { FileDesc gone = std::move(p.r); }
  // With no reader left, a write fails with EPIPE (SIGPIPE ignored for the call).
  struct sigaction ign = {}, old;
  // The default action of SIGPIPE would end the whole test process before write could return
  // EPIPE.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  auto w = p.w.write(as_bytes("x"));
  // The old action is put back before the assertions, since a failing ASSERT returns at once.
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(w.is_err());
  EXPECT_EQ(w.error().kind(), ErrorKind::BrokenPipe);
}

// The fixture removes only the path. The open descriptor is handed to the test, whose FileDesc
// closes it.
class TempFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkstemp replaces the X characters in place, so the template must be a writable array and
    // path_ is copied from it afterwards.
    char tmpl[] = "/tmp/tavo_io_XXXXXX";
    fd_ = mkstemp(tmpl);
    ASSERT_GE(fd_, 0);
    path_ = tmpl;
  }
  void TearDown() override { unlink(path_.c_str()); }
  int fd_ = -1;
  std::string path_;
};

TEST_F(TempFile, PositionedCallsAndReadToEnd) {
  FileDesc f(fd_);
  std::string text;
  // The repeating alphabet makes a shifted or lost byte visible in the comparison.
  for (int i = 0; i < 20000; ++i) text += char('a' + i % 26);
  ASSERT_TRUE(f.write_at(test::bytes(text), 0).is_ok());
  ASSERT_EQ(f.write_at(as_bytes("XYZ"), 10).value(), 3u);
  text.replace(10, 3, "XYZ");
  std::uint8_t buf[5];
  // Offset 8 starts two bytes before the patch, so the five bytes are "ijXYZ" and show both the
  // old text and the new.
  ASSERT_EQ(f.read_at(buf, 8).value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), text.substr(8, 5));
  // The positioned calls left the offset at 0: read_to_end sees the whole file.
  Vec<std::uint8_t> all = Vec<std::uint8_t>::from(as_bytes("pre"));
  auto n = f.read_to_end(all);
  ASSERT_TRUE(n.is_ok());
  // The count covers only the bytes appended, 20000, although the vector also keeps its three
  // earlier ones.
  EXPECT_EQ(n.value(), text.size());
  EXPECT_EQ(str(all), "pre" + text);
}

TEST(FileDesc, OwnershipAndDebug) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FileDesc a(fds[0]);
    EXPECT_EQ(test::debug(a), "FileDesc { fd: " + std::to_string(fds[0]) + " }");
    FileDesc b(fds[1]);
    const int raw = std::move(b).into_raw_fd();
    EXPECT_EQ(raw, fds[1]);
  }
  // Checked right after the scope ends, before another open could take the number again.
  EXPECT_FALSE(is_open(fds[0])); // closed by its owner
  EXPECT_TRUE(is_open(fds[1]));  // given up
  close(fds[1]);
}

TEST(FileDesc, IsAReaderAndAWriter) {
  Pipe p;
  Write& w = p.w;
  Read& r = p.r;
  EXPECT_TRUE(w.is_write_vectored());
  EXPECT_TRUE(r.is_read_vectored());
  EXPECT_FALSE(r.initializer().should_initialize());
  // The formatted part is 8 bytes, "12-  ab|", and "tail" brings it to the 12 that read_exact asks
  // for.
  ASSERT_TRUE(write_to(w, "{}-{:>4}|"_f, 12, "ab").is_ok());
  ASSERT_TRUE(w.write_all(as_bytes("tail")).is_ok());
  ASSERT_TRUE(w.flush().is_ok());
  std::uint8_t buf[12];
  ASSERT_TRUE(r.read_exact(buf).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), "12-  ab|tail");
  // Assigning over p.w closes the only write end. With it still open, the next read_exact would
  // block forever on the empty pipe.
  p.w = FileDesc(-1); // closed: the reader meets the end
  auto short_read = r.read_exact(std::span(buf, 1));
  ASSERT_TRUE(short_read.is_err());
  EXPECT_EQ(short_read.error().kind(), ErrorKind::UnexpectedEof);
}

TEST(BorrowedFd, NeverCloses) {
  Pipe p;
  const int raw = p.w.as_raw_fd();
  {
    BorrowedFd view(raw);
    BorrowedFd copy(view);
    // One write goes through get() and the other through the arrow of the copy. Both reach the
    // pipe in call order, 8 + 5 = 13 bytes.
    ASSERT_TRUE(write_to(view.get(), "via {}"_f, "view").is_ok());
    ASSERT_TRUE(copy->write_all(as_bytes("+copy")).is_ok());
    EXPECT_EQ(copy.as_raw_fd(), raw);
  }
  EXPECT_TRUE(is_open(raw));
  std::uint8_t buf[13];
  ASSERT_TRUE(p.r.read_exact(buf).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 13), "via view+copy");
}

TEST(FileDesc, CloseOnExecAndDuplicate) {
  int fds[2];
  // Plain pipe leaves close-on-exec clear, which gives set_cloexec something to change.
  ASSERT_EQ(pipe(fds), 0);
  FileDesc r(fds[0]), w(fds[1]);
  EXPECT_EQ(fcntl(r.as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_TRUE(r.set_cloexec().is_ok());
  EXPECT_NE(fcntl(r.as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);

  // The duplicate takes the lowest free number and is close-on-exec.
  const int lowest = dup(0);
  close(lowest);
  auto d = w.duplicate();
  ASSERT_TRUE(d.is_ok());
  EXPECT_EQ(d.value().as_raw_fd(), lowest);
  EXPECT_NE(fcntl(d.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_TRUE(d.value().write(as_bytes("via dup")).is_ok());
  std::uint8_t buf[16];
  EXPECT_EQ(r.read(buf).value(), 7u);

  FileDesc bad(-1);
  EXPECT_EQ(bad.duplicate().error().raw_os_error(), EBADF);
  EXPECT_EQ(bad.set_cloexec().error().raw_os_error(), EBADF);
}

TEST(FileDesc, NonBlocking) {
  Pipe p;
  ASSERT_TRUE(p.r.set_nonblocking(true).is_ok());
  EXPECT_NE(fcntl(p.r.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
  // Setting a mode that is already on must succeed too.
  ASSERT_TRUE(p.r.set_nonblocking(true).is_ok());
  std::uint8_t buf[4];
  // The pipe is empty but its write end is open, so this is WouldBlock and not end of stream.
  auto r = p.r.read(buf);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), ErrorKind::WouldBlock);
  ASSERT_TRUE(p.r.set_nonblocking(false).is_ok());
  EXPECT_EQ(fcntl(p.r.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
  FileDesc bad(-1);
  EXPECT_EQ(bad.set_nonblocking(true).error().raw_os_error(), EBADF);
}

TEST(FileDesc, PerCallClamps) {
  const auto o = tavo::test::run_program("io_syscalls", "limits");
  // The exit code means something only after a normal exit, so WIFEXITED is tested first. A failed
  // run then shows its status and error output instead of a text difference.
  ASSERT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status << o.err;
  EXPECT_EQ(o.out, "read 2147483646\n"
                   "write 2147483646\n"
                   "pread 2147483646 7\n"
                   "pwrite 2147483646 9\n"
                   "read 5\n"
                   "readv 1024\n"
                   "writev 1024\n"
                   "readv 10\n"
                   "writev 0\n");
}

TEST(FileDesc, FlagsAreWrittenOnlyWhenTheyChange) {
  const auto o = tavo::test::run_program("io_syscalls", "nonblock");
  ASSERT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status << o.err;
  // Asking for the mode already in force must end after F_GETFL, with no F_SETFL.
  EXPECT_EQ(o.out, "on: F_GETFL F_SETFL\n"
                   "on again: F_GETFL\n"
                   "off: F_GETFL F_SETFL\n"
                   "off again: F_GETFL\n"
                   "duplicate: F_DUPFD_CLOEXEC 0\n");
}

// ---- interrupted reads ------------------------------------------------------------------------

std::atomic<int> ALARMS{0};
// A signal handler gets no context argument, so the counter is global. The handler does no more
// than an atomic add because it can cut into the thread at almost any point.
void on_alarm(int) {
  ALARMS.fetch_add(1);
}

// Counts the interruptions a FileDesc read meets, as read_to_end sees them.
struct CountingReader : Read {
  // Held by reference: the descriptor must outlive the reader.
  const FileDesc& fd;
  int interrupted = 0;
  explicit CountingReader(const FileDesc& f) : fd(f) {}
  Result<usize> read(std::span<std::uint8_t> buf) override {
    auto r = fd.read(buf);
    if (r.is_err() && r.error().kind() == ErrorKind::Interrupted) ++interrupted;
    // The error is passed on unchanged, so retrying stays with read_to_end, read_exact or
    // read_to_string, and each interruption they meet is counted once.
    return r;
  }
  Initializer initializer() const override { return fd.initializer(); }
};

// A writer thread sends `chunks` pieces into a pipe. Before each piece, and before it closes the
// pipe, it waits until the reading thread is blocked in read on the empty pipe, sends it SIGALRM
// and waits for the handler to have run: every read that blocks is interrupted exactly once, on
// any machine and under any load.
class InterruptedPipe : public testing::Test {
 protected:
  static constexpr int chunks = 40;
  // Must build the same pieces as the writer thread. Pieces 0 to 9 are 8 bytes and 10 to 39 are 9,
  // so the stream is 350 bytes long.
  static std::string expected() {
    std::string s;
    for (int i = 0; i < chunks; ++i) s += "chunk " + std::to_string(i) + ";";
    return s;
  }
  void SetUp() override {
    TAVO_SKIP_WITHOUT_SYSCALL_STATE();
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;
    sa.sa_flags = 0; // no SA_RESTART: blocked reads fail with EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old_), 0);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    reader_ = FileDesc(fds[0]);
    // The counter is shared by the tests of the process, so it is cleared before the writer
    // starts.
    ALARMS = 0;
    // Both identities are taken here, on the reading thread; inside the lambda they would name the
    // writer. The tid serves to watch the thread, the pthread_t to signal it.
    const pid_t reader_tid = tavo::test::current_tid();
    const pthread_t reader = pthread_self();
    writer_ = std::thread([this, w = fds[1], reader_tid, reader] {
      // Gives up once the test has stopped reading, so a failing test cannot hang here.
      auto interrupt_blocked_read = [&] {
        if (!tavo::test::wait_until_blocked_in(reader_tid, {SYS_read, SYS_readv},
                                               [this] { return stop_.load(); }))
          return false;
        // Read before the signal is sent. Taken afterwards, it could already include this alarm,
        // and the loop below would never end.
        const int before = ALARMS.load();
        pthread_kill(reader, SIGALRM);
        while (ALARMS.load() == before) std::this_thread::yield();
        return true;
      };
      for (int i = 0; i < chunks; ++i) {
        if (!interrupt_blocked_read()) break;
        const std::string piece = "chunk " + std::to_string(i) + ";";
        if (write(w, piece.data(), piece.size()) != ssize_t(piece.size())) break;
      }
      // One more interruption comes before the close, so the read that finally meets the end of
      // the stream has been interrupted as well.
      interrupt_blocked_read();
      close(w);
    });
  }
  void TearDown() override {
    // The order matters: the flag lets a waiting writer give up, the join makes sure no more
    // alarms are sent, and only then is the old handler restored. The joinable check covers a
    // SetUp that ended before the thread began.
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    sigaction(SIGALRM, &old_, nullptr);
  }
  FileDesc reader_{-1};
  std::thread writer_;
  std::atomic<bool> stop_{false};
  struct sigaction old_ = {};
};

TEST_F(InterruptedPipe, ReadToEndRetriesAndLosesNothing) {
  CountingReader counting(reader_);
  Vec<std::uint8_t> buf;
  auto n = counting.read_to_end(buf);
  ASSERT_TRUE(n.is_ok()) << test::display(n.error());
  EXPECT_EQ(str(buf), expected());
  // 40 pieces plus the close make 41 alarms, and the next line demands that each reached the
  // reader as a failed read.
  EXPECT_EQ(ALARMS.load(), chunks + 1);
  EXPECT_EQ(counting.interrupted, chunks + 1);
}

TEST_F(InterruptedPipe, FileDescReadToEnd) {
  Vec<std::uint8_t> buf;
  auto n = reader_.read_to_end(buf);
  ASSERT_TRUE(n.is_ok()) << test::display(n.error());
  EXPECT_EQ(str(buf), expected());
}

TEST_F(InterruptedPipe, ReadToStringAndReadExact) {
  const std::string want = expected();
  // Ten bytes are "chunk 0;ch": the first piece has only 8, so read_exact must go on into the
  // second and leave its remainder for read_to_string.
  std::uint8_t head[10];
  ASSERT_TRUE(CountingReader(reader_).read_exact(head).is_ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head), 10), want.substr(0, 10));
  String rest;
  CountingReader counting(reader_);
  ASSERT_TRUE(counting.read_to_string(rest).is_ok());
  EXPECT_EQ(std::string(rest.view()), want.substr(10));
}

// ---- cvt ----------------------------------------------------------------------------------------

TEST(Cvt, MinusOneBecomesErrno) {
  // cvt sees only the return value, so errno stands in for the failed call and must be set just
  // before it.
  errno = ENOENT;
  auto e = cvt(-1);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().raw_os_error(), ENOENT);
  EXPECT_EQ(cvt(0).value(), 0);
  EXPECT_EQ(cvt(isize(42)).value(), 42);
  // Only -1 means failure; other negative values pass through as results.
  EXPECT_EQ(cvt(std::int8_t(-2)).value(), -2);
  errno = EACCES;
  EXPECT_EQ(cvt(std::int16_t(-1)).error().kind(), ErrorKind::PermissionDenied);
  static_assert(IsMinusOne<int> && IsMinusOne<long> && IsMinusOne<std::int8_t> &&
                !IsMinusOne<unsigned> && !IsMinusOne<bool>);
}

TEST(Cvt, RetriesOnlyInterruptions) {
  int calls = 0;
  auto r = cvt_r([&] {
    // Calls 1 to 3 fail with EINTR and the fourth returns 7, so the closure must have run exactly
    // four times.
    if (++calls < 4) {
      errno = EINTR;
      return -1;
    }
    return 7;
  });
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.value(), 7);
  EXPECT_EQ(calls, 4);
  calls = 0;
  auto e = cvt_r([&] {
    ++calls;
    // EAGAIN is handed back after a single call; retrying it here would loop forever.
    errno = EAGAIN;
    return isize(-1);
  });
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().kind(), ErrorKind::WouldBlock);
  EXPECT_EQ(calls, 1);
}

TEST(Cvt, NonZeroIsTheErrorNumber) {
  EXPECT_TRUE(cvt_nz(0).is_ok());
  // The error number is the argument itself, as pthread functions return it, so errno isn't set
  // first.
  auto e = cvt_nz(EBUSY);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(e.error().raw_os_error(), EBUSY);
}

} // namespace
} // namespace tavo::io
