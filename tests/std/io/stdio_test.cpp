// The standard streams from outside: tests/programs/stdio.cpp run as a child process, its
// standard input fed from a pipe, its standard output a pipe, /dev/full or a pipe nobody reads;
// the system-call pattern observed with strace (-f -e trace=write). In-process: the Debug forms
// and the raw descriptors of the handles.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tavo/io.hpp>

#include "std/io/io_support.hpp"
#include "std/process_support.hpp"

namespace tavo::io {
namespace {

enum class Out { Pipe, DevFull, Unread };

struct Write1 {
  int fd;
  std::string text;
  friend bool operator==(const Write1&, const Write1&) = default;
};
std::ostream& operator<<(std::ostream& os, const Write1& w) {
  return os << "write(" << w.fd << ", \"" << w.text << "\")";
}

struct ChildRun {
  int status = 0;
  std::string out, err;
  std::vector<Write1> writes; // the child's writes to descriptors 1 and 2, in order
};

std::string unhex(const std::string& s) {
  std::string r;
  for (usize i = 0; i + 3 < s.size() + 1; i += 4)
    r += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
  return r;
}

// Runs prog_stdio <mode>, optionally under strace, with `input` on its standard input (then
// end of file).
ChildRun run(const std::string& mode, bool traced, const std::string& input = "",
             Out out = Out::Pipe) {
  const std::string prog = tavo::test::program_path("stdio");
  char trace_path[] = "/tmp/tavo_stdio_trace_XXXXXX";
  const int trace_fd = mkstemp(trace_path);
  EXPECT_GE(trace_fd, 0);
  close(trace_fd);
  int in[2], o[2], e[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(o), 0);
  EXPECT_EQ(pipe(e), 0);
  // The reader goes before the fork: closed after it, the child could write first and succeed.
  if (out == Out::Unread) {
    close(o[0]);
    o[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    if (out == Out::DevFull) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
    } else {
      dup2(o[1], 1);
    }
    dup2(e[1], 2);
    for (int fd : {in[0], in[1], o[0], o[1], e[0], e[1]})
      if (fd >= 0) close(fd);
    if (traced) {
      // LeakSanitizer cannot run under ptrace; it would fail the traced child at exit.
      const char* asan = getenv("ASAN_OPTIONS");
      const std::string opts =
          std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
      setenv("ASAN_OPTIONS", opts.c_str(), 1);
      execlp("strace", "strace", "-f", "-qq", "-xx", "-s", "100000", "-e", "trace=write", "-e",
             "signal=none", "-o", trace_path, prog.c_str(), mode.c_str(), (char*)nullptr);
    } else {
      execl(prog.c_str(), prog.c_str(), mode.c_str(), (char*)nullptr);
    }
    _exit(127);
  }
  close(in[0]);
  close(o[1]);
  close(e[1]);
  // The input is small: it fits the pipe, so writing it all before reading cannot block.
  EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
  close(in[1]);
  ChildRun r;
  tavo::test::read_until_closed(o[0], e[0], r.out, r.err);
  EXPECT_EQ(waitpid(pid, &r.status, 0), pid);
  if (traced) {
    std::ifstream f(trace_path);
    std::string line;
    // "1234 write(1, "\x61\x0a", 2) = 2"
    static const std::regex re(R"re(^(?:\d+ +)?write\(([12]), "((?:\\x[0-9a-f]{2})*)", \d+\))re");
    while (std::getline(f, line)) {
      std::smatch m;
      if (std::regex_search(line, m, re)) r.writes.push_back({std::stoi(m[1]), unhex(m[2])});
    }
  }
  unlink(trace_path);
  return r;
}

bool exited_with(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

#define REQUIRE_STRACE()                                                                           \
  if (!tavo::test::strace_works())                                                                 \
  GTEST_SKIP() << "strace cannot trace here (scripts/setup installs it)"

TEST(StdoutSyscalls, OneWritePerPrintOfWholeLines) {
  REQUIRE_STRACE();
  const ChildRun r = run("three_lines", true);
  EXPECT_TRUE(exited_with(r.status, 0));
  EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "a\nb\nc\n"}}));
}

TEST(StdoutSyscalls, ALineJoinsTheBufferedTextAndTheRestWaitsForExit) {
  REQUIRE_STRACE();
  // The same pattern whichever way the process ends: returning from main (a C exit handler
  // flushes), exit(), or draining the exit queue as the runtime's cleanup does.
  for (const char* mode : {"split", "split_exit", "split_queue"}) {
    SCOPED_TRACE(mode);
    const ChildRun r = run(mode, true);
    EXPECT_TRUE(exited_with(r.status, 0));
    EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "ab\n"}, {1, "c"}}));
  }
}

TEST(StdoutSyscalls, APartialLineWaitsForItsNewline) {
  REQUIRE_STRACE();
  const ChildRun r = run("partial", true);
  EXPECT_EQ(r.writes,
            (std::vector<Write1>{{2, "|"}, {1, "abcdef\n"}, {2, "|"}, {2, "|"}, {1, "ghi"}}));
}

TEST(StdoutSyscalls, PiecesOfALine) {
  REQUIRE_STRACE();
  // Standard output: one write for the line. Standard error: one per piece (the arguments and
  // the text between them, the newline being the last piece), unbuffered.
  const ChildRun r = run("pieces", true);
  EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "1 and 2 and 3\n"},
                                           {2, "1"},
                                           {2, " and "},
                                           {2, "2"},
                                           {2, " and "},
                                           {2, "3"},
                                           {2, "\n"}}));
}

TEST(StdoutSyscalls, StandardErrorOvertakesBufferedOutput) {
  REQUIRE_STRACE();
  const ChildRun r = run("stderr_first", true);
  EXPECT_EQ(r.writes, (std::vector<Write1>{{2, "err\n"}, {1, "buffered"}}));
}

TEST(StdoutSyscalls, OutputAfterTheExitQueueClosedIsUnbuffered) {
  REQUIRE_STRACE();
  // Created after the queue closed: no buffer (the process leaves by _exit, so a buffered
  // "late" would be lost).
  ChildRun r = run("late_stdout", true);
  EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "late"}, {2, "|"}}));
  // Created before: the shutdown step flushed it and made it unbuffered.
  r = run("after_shutdown", true);
  EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "early "}, {1, "late"}, {2, "|"}}));
  // A thread-local destructor that prints inside exit, after the cleanup.
  r = run("tls_queue", true);
  EXPECT_TRUE(exited_with(r.status, 0));
  EXPECT_EQ(r.writes, (std::vector<Write1>{{1, "main "}, {1, "from a thread-local destructor"}}));
}

TEST(Stdout, FailedWritesPanic) {
  ChildRun r = run("write_fails", false, "", Out::DevFull);
  EXPECT_FALSE(exited_with(r.status, 0));
  EXPECT_NE(
      r.err.find("failed printing to stdout: " + test::display(Error::from_raw_os_error(ENOSPC))),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("not reached"), std::string::npos);
  r = run("write_fails", false, "", Out::Unread);
  EXPECT_FALSE(exited_with(r.status, 0));
  EXPECT_NE(
      r.err.find("failed printing to stdout: " + test::display(Error::from_raw_os_error(EPIPE))),
      std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("(os error 32)"), std::string::npos);
}

TEST(Stdout, AClosedDescriptorTakesEverything) {
  const ChildRun r = run("closed_stdout", false);
  EXPECT_TRUE(exited_with(r.status, 0)) << r.err;
  EXPECT_EQ(r.err, "flushed\n");
  EXPECT_EQ(r.out, "");
}

TEST(Stdin, ClosedDescriptorAndEndOfFile) {
  // Closed: an empty source; the string is left as it was.
  ChildRun r = run("closed_stdin", false);
  EXPECT_TRUE(exited_with(r.status, 0));
  EXPECT_EQ(r.err, "0[kept:];0[kept:];0[kept:];0[kept:];\n");
  // A pipe whose writer went away after a partial line: that line, then the end.
  r = run("read_lines", false, "one\npartial");
  EXPECT_EQ(r.err, "4[kept:one\n];7[kept:partial];0[kept:];0[kept:];\n");
}

TEST(Stdin, InvalidUtf8FailsTheLineAndKeepsNothingOfIt) {
  const ChildRun r = run("read_lines", false, "ok\n\xff\xfe bad\nnext\n");
  EXPECT_EQ(r.err, "3[kept:ok\n];err InvalidData[kept:];5[kept:next\n];0[kept:];\n");
}

TEST(Stdin, APoisonedLockKeepsReading) {
  const ChildRun r = run("stdin_poisoned", false, "still\nthere\n");
  EXPECT_EQ(r.err, "6[kept:still\n];6[kept:there\n];0[kept:];0[kept:];\n");
}

TEST(Stdout, NestedUseOfTheSameStreamPanics) {
  for (const char* mode : {"nested", "nested_stderr"}) {
    SCOPED_TRACE(mode);
    const ChildRun r = run(mode, false);
    EXPECT_FALSE(exited_with(r.status, 0));
    EXPECT_NE(r.err.find("panicked at 'already borrowed: BorrowMutError'"), std::string::npos)
        << r.err;
  }
}

TEST(Stdout, TheLockIsReentrant) {
  const ChildRun r = run("lock_reentrant", false);
  EXPECT_TRUE(exited_with(r.status, 0)) << r.err;
  EXPECT_EQ(r.out, "held and printed\n");
}

TEST(Stdout, LeakedLocksAtExit) {
  // On the exiting thread the lock is reentrant: the shutdown step still flushes.
  for (const char* mode : {"leak_same_thread", "leak_same_thread_queue"}) {
    SCOPED_TRACE(mode);
    const ChildRun r = run(mode, false);
    EXPECT_TRUE(exited_with(r.status, 0));
    EXPECT_EQ(r.out, "partial");
  }
  // Held by another thread: exit does not wait, the buffered text is lost.
  for (const char* mode : {"leak_other_thread", "leak_other_thread_queue"}) {
    SCOPED_TRACE(mode);
    const ChildRun r = run(mode, false);
    EXPECT_TRUE(exited_with(r.status, 0));
    EXPECT_EQ(r.err, "leaked\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Capture, ASinkTakesExactlyItsThreadsOutput) {
  const ChildRun r = run("capture", false);
  EXPECT_TRUE(exited_with(r.status, 0)) << r.err;
  EXPECT_EQ(r.out, "other thread\nafter\n");
  EXPECT_EQ(r.err, "none\nno clone\nno err clone\n"
                   "sink a: [to the sink 1\nto the sink 2 from the child] flushes 1\n"
                   "sink b: [other sink\n]\n"
                   "returned\n");
}

TEST(Capture, PanicSinkAndStandardError) {
  const ChildRun r = run("capture_stderr", false);
  EXPECT_TRUE(exited_with(r.status, 0)) << r.err;
  EXPECT_EQ(r.out, "to stdout\n");
  EXPECT_EQ(r.err, "to stderr\nsink: [to the panic sink\n]\n");
}

TEST(Capture, ASinkThatPrintsDoesNotRecurse) {
  const ChildRun r = run("capture_echo", false);
  EXPECT_TRUE(exited_with(r.status, 0)) << r.err;
  EXPECT_EQ(r.out, "echo: 8\necho: 5\n");
  EXPECT_EQ(r.err, "sink: [capturedagain]\n");
}

TEST(ExitQueue, PassesRegistrationAndTheSecondDrain) {
  const ChildRun r = run("exit_queue", false);
  std::string expected = "first\npass 1\nsecond\n";
  for (int i = 2; i <= 9; ++i) expected += "pass " + std::to_string(i) + "\n";
  // The tenth pass closes the queue before running: the callable it registers is refused.
  expected += "pass 10\nrefused after pass 10\n";
  expected += "destroyed unrun\nrefused\nagain\n";
  EXPECT_EQ(r.err.substr(0, expected.size()), expected);
  EXPECT_NE(r.err.find("panicked at 'assertion failed: queue != DONE'"), std::string::npos)
      << r.err;
  EXPECT_FALSE(exited_with(r.status, 0));
}

TEST(StandardStreams, HandlesAndDebugForms) {
  EXPECT_EQ(std_in().as_raw_fd(), 0);
  EXPECT_EQ(std_out().as_raw_fd(), 1);
  EXPECT_EQ(std_err().as_raw_fd(), 2);
  EXPECT_EQ(test::debug(std_in()), "Stdin { .. }");
  EXPECT_EQ(test::debug(std_out()), "Stdout { .. }");
  EXPECT_EQ(test::debug(std_err()), "Stderr { .. }");
  EXPECT_EQ(test::debug(std_in().lock()), "StdinLock { .. }");
  EXPECT_EQ(test::debug(std_out().lock()), "StdoutLock { .. }");
  EXPECT_EQ(test::debug(std_err().lock()), "StderrLock { .. }");
}

} // namespace
} // namespace tavo::io
