// Error paths forced from outside: tests/programs/fault_paths.cpp makes one system call fail (a
// seccomp filter) or misbehaves in a child before exec, and the library must give its own
// report, error value or verdict for each.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#include <tavo/fmt.hpp>
#include <tavo/io/error.hpp>

#include "std/process_support.hpp"

namespace {

using namespace tavo::literals;
using tavo::test::died_by_abort;
using tavo::test::exited_with;
using tavo::test::Outcome;

Outcome run(const char* mode) {
  // The leak checker reads /proc at exit, which a filter on opening files would stop.
  tavo::test::ChildOptions opt;
  opt.env = {"ASAN_OPTIONS=detect_leaks=0"};
  return tavo::test::run_program("fault_paths", std::vector<std::string>{mode}, opt);
}

std::string os_error_debug(int code) {
  return std::string(
      tavo::format("{:?}"_f, tavo::io::Error::from_raw_os_error(code)).as_str().view());
}

// Every case needs a seccomp filter or runs beside ones that do; a machine whose sandbox
// refuses filters skips them all rather than failing on the missing facility.
class FaultPaths : public testing::Test {
 protected:
  void SetUp() override {
    static const bool available = exited_with(run("probe").status, 0);
    if (!available) GTEST_SKIP() << "seccomp filters are not available here";
  }
};

// The report's first line up to the location.
std::string report_head(const std::string& message) {
  return "thread 'main' panicked at '" + message + "', ";
}

TEST_F(FaultPaths, RandomDeviceFailuresPanicWithTheirTexts) {
  const struct {
    const char* mode;
    std::string message;
  } cases[] = {
      {"urandom_open", "failed to open /dev/urandom: " + os_error_debug(EACCES)},
      {"urandom_read", "failed to read /dev/urandom: " + os_error_debug(EIO)},
      {"urandom_eof", "failed to read /dev/urandom: "
                      "Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode);
    EXPECT_TRUE(exited_with(o.status, 101)) << o.status << "\n" << o.err;
    EXPECT_EQ(o.err.rfind(report_head(c.message), 0), 0u) << o.err;
  }
}

TEST_F(FaultPaths, CreateDirAllWithNoDirectoryToStartFrom) {
  const Outcome o = run("create_dir_all");
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status << "\n" << o.err;
  EXPECT_EQ(o.out, "failed to create whole tree|Other\n");
}

TEST_F(FaultPaths, SupplementaryGroupsOfAChildWithAUserId) {
  // Another failure than EPERM always stops the spawn; EPERM only stops it for root, who could
  // have dropped the groups.
  const bool root = geteuid() == 0;
  EXPECT_EQ(run("setgroups_error").out, "error " + std::to_string(EINVAL) + "\n");
  EXPECT_EQ(run("setgroups_eperm").out,
            root ? "error " + std::to_string(EPERM) + "\n" : "exit 0\n");
  EXPECT_EQ(run("setgroups_dropped").out, "exit 0\n");
}

TEST_F(FaultPaths, ExecReportPipeInTrouble) {
  const struct {
    const char* mode;
    std::string message;
  } panics[] = {
      {"report_short", "short read on the CLOEXEC pipe"},
      {"report_bad_magic",
       "assertion failed: `(left == right)`\n  left: `[78, 79, 69, 88]`,\n right: `[88, 88, 88, "
       "88]`: Validation on the CLOEXEC pipe failed: [0, 0, 0, 2, 88, 88, 88, 88]"},
      {"report_read_error", "the CLOEXEC pipe failed: " + os_error_debug(EIO)},
      {"report_wait_error", "wait() should either return Ok or panic"},
  };
  for (const auto& c : panics) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode);
    EXPECT_TRUE(exited_with(o.status, 101)) << o.status << "\n" << o.err;
    EXPECT_EQ(o.err.rfind(report_head(c.message), 0), 0u) << o.err;
  }
  {
    // The child cannot report its failure: it aborts with the fatal-error line, and the parent,
    // seeing the pipe close without a report, takes it as started.
    SCOPED_TRACE("report_write_error");
    const Outcome o = run("report_write_error");
    EXPECT_EQ(o.out, "signal " + std::to_string(SIGABRT) + "\n");
    EXPECT_EQ(o.err, "fatal runtime error: assertion failed: output.write(&bytes).is_ok()\n");
  }
  {
    SCOPED_TRACE("abort_before_exec");
    const Outcome o = run("abort_before_exec");
    EXPECT_EQ(o.out, "signal " + std::to_string(SIGABRT) + "\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(FaultPaths, RuntimeStartNeedsToIgnoreSigpipe) {
  // Before main runs there is no catching frame: the report, then the fatal-error abort.
  const Outcome o = run("sigpipe_sig_err");
  EXPECT_TRUE(died_by_abort(o.status)) << o.status << "\n" << o.err;
  const std::string head =
      "thread '<unnamed>' panicked at 'assertion failed: signal(SIGPIPE, SIG_IGN) != SIG_ERR', ";
  EXPECT_EQ(o.err.rfind(head, 0), 0u) << o.err;
  EXPECT_NE(o.err.find("fatal runtime error: failed to initiate panic, error 5\n"),
            std::string::npos)
      << o.err;
}

} // namespace
