// The interim panic implementation, seen from outside: the report on standard error, exactly,
// and death by SIGABRT. Each case runs tests/programs/panic_report.cpp as a child process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a finished child leaves behind. The status is the raw word from waitpid, to be read with
// macros such as WIFSIGNALED, and is not an exit code.
struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs prog_<name> with one argument, collecting stdout and stderr (or with stderr closed).
Outcome run_program(const char* name, const char* arg, bool close_stderr = false) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/prog_%s", TAVO_TEST_PROGRAMS_DIR, name);
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // No core files from the expected aborts.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out[1], 1);
    if (close_stderr) close(2);
    else dup2(err[1], 2);
    // Descriptors 1 and 2 now hold their own copies of the write ends, so the originals are closed
    // before the exec.
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    char* const argv[] = {path, const_cast<char*>(arg), nullptr};
    execv(path, argv);
    // Reached only when execv fails. _exit leaves alone the stdio buffers and exit handlers
    // inherited from the parent, and its plain exit status makes died_by_abort false.
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  // The parent has to drop its write ends, or read would never return 0 and the loop below would
  // not finish.
  close(out[1]);
  close(err[1]);
  Outcome o;
  // Both pipes are polled together, because a child blocked on one full pipe would hang a parent
  // reading only the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* dest[2] = {&o.out, &o.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed";
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive without POLLIN, so any nonzero revents leads to a read, which then
      // returns 0 at the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        dest[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the finished pipe can stay in the
        // array.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  EXPECT_EQ(waitpid(pid, &o.status, 0), pid);
  return o;
}

bool died_by_abort(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }

TEST(PanicReport, ExactTextThenAbort) {
  const struct {
    const char* mode;
    std::string message;  // what stands between "panicked at " and the location
  } cases[] = {
      {"fmt", "'boom 42', "},
      {"bounds", "'index out of bounds: the len is 3 but the index is 5', "},
      {"long", "'" + std::string(3000, 'x') + "|7', "},
      {"str", "'fixed', "},
      {"none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run_program("panic_report", c.mode);
    ASSERT_FALSE(o.out.empty());  // the location the program expects
    // The child prints its location on stdout, so no line number is written here. With "none" the
    // location follows "panicked at " directly.
    EXPECT_EQ(o.err, "thread '<unnamed>' panicked at " + c.message + o.out + "\n");
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
}

TEST(PanicReport, MacroReportsItsOwnLine) {
  const Outcome o = run_program("panic_report", "macro");
  const std::string prefix = "thread '<unnamed>' panicked at 'boom 42', " + o.out;
  ASSERT_GT(o.err.size(), prefix.size() + 1);
  EXPECT_EQ(o.err.substr(0, prefix.size()), prefix);
  const std::string col = o.err.substr(prefix.size());
  // The first non-digit must be the last character: "17\n" gives index 2, which is size 3 minus 1.
  EXPECT_EQ(col.find_first_not_of("0123456789"), col.size() - 1) << col;
  EXPECT_EQ(col.back(), '\n');
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

TEST(PanicReport, ClosedStderrStillAborts) {
  const Outcome o = run_program("panic_report", "fmt", /*close_stderr=*/true);
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

}  // namespace
