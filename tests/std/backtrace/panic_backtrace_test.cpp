// The panic report's backtrace, line by line, in child processes started through the runtime:
// TAVO_BACKTRACE unset, "0", "1" (short: between the markers, relative numbering, the closing
// note), "full" (every frame with its address), the 101-frame limit of the short form, and a
// walk callback that panics.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "std/process_support.hpp"

namespace tavo::test {
namespace {

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

Outcome run(const char* mode, std::vector<std::string> env) {
  ChildOptions opt;
  opt.env = std::move(env);
  return run_program("backtrace_panic", {mode}, opt);
}

const std::string NOTE_SHORT =
    "note: Some details are omitted, run with `TAVO_BACKTRACE=full` for a verbose backtrace.";
const std::regex FIRST_LINE("thread 'main' panicked at 'boom', .*backtrace_panic\\.cpp:14:3");

TEST(PanicBacktrace, UnsetAndZeroPrintTheNoteOnly) {
  for (const char* v : {"", "TAVO_BACKTRACE=0"}) {
    SCOPED_TRACE(v);
    const Outcome o = run("simple", *v ? std::vector<std::string>{v} : std::vector<std::string>{});
    ASSERT_TRUE(WIFEXITED(o.status));
    EXPECT_EQ(WEXITSTATUS(o.status), 101);
    const auto ls = lines(o.err);
    ASSERT_EQ(ls.size(), 2u) << o.err;
    EXPECT_TRUE(std::regex_match(ls[0], FIRST_LINE)) << ls[0];
    EXPECT_EQ(ls[1], "note: run with `TAVO_BACKTRACE=1` environment variable to display a backtrace");
  }
}

// Checks the entries between the header and `end`: numbered from 0 in order, each name line
// followed by at most one location line. Returns the names.
std::vector<std::string> entries(const std::vector<std::string>& ls, size_t end, bool full) {
  const std::regex numbered(full ? "^ *([0-9]+): +0x[0-9a-f]+ - (.*)$" : "^ *([0-9]+): (.*)$");
  // The column is left out where the debug information has none (assembly sources).
  const std::regex location(full ? "^ {31}at .+:[0-9]+(:[0-9]+)?$" : "^ {13}at .+:[0-9]+(:[0-9]+)?$");
  std::vector<std::string> names;
  for (size_t i = 2; i < end; ++i) {
    std::smatch m;
    if (std::regex_match(ls[i], m, numbered)) {
      EXPECT_EQ(std::stoul(m[1].str()), names.size()) << ls[i];
      EXPECT_EQ(ls[i].find(':'), 4u) << ls[i];
      names.push_back(m[2].str());
    } else {
      EXPECT_TRUE(std::regex_match(ls[i], location)) << ls[i];
      EXPECT_TRUE(i > 2 && !std::regex_match(ls[i - 1], location)) << ls[i];
    }
  }
  return names;
}

bool any_contains(const std::vector<std::string>& names, const std::string& s) {
  for (const std::string& n : names)
    if (n.find(s) != std::string::npos) return true;
  return false;
}

TEST(PanicBacktrace, ShortShowsTheFramesBetweenTheMarkers) {
  for (const char* v : {"TAVO_BACKTRACE=1", "TAVO_BACKTRACE="}) {
    SCOPED_TRACE(v);
    const Outcome o = run("simple", {v});
    EXPECT_EQ(WEXITSTATUS(o.status), 101);
    const auto ls = lines(o.err);
    ASSERT_GE(ls.size(), 4u) << o.err;
    EXPECT_TRUE(std::regex_match(ls[0], FIRST_LINE)) << ls[0];
    EXPECT_EQ(ls[1], "stack backtrace:");
    EXPECT_EQ(ls.back(), NOTE_SHORT);
    const auto names = entries(ls, ls.size() - 1, false);
    // The panicking function comes first after the panic machinery, then its callers up to the
    // runtime's start, which is hidden with everything outside it.
    EXPECT_TRUE(any_contains(names, "user_panics")) << o.err;
    EXPECT_TRUE(any_contains(names, "app_main")) << o.err;
    for (const char* hidden : {"__tavo_end_short_backtrace", "__tavo_begin_short_backtrace", "backtrace::trace",
                               "__libc_start", "Unwind", "default_hook"})
      EXPECT_FALSE(any_contains(names, hidden)) << hidden << "\n" << o.err;
    for (const std::string& n : names) EXPECT_TRUE(n != "main" && n != "_start") << o.err;
    EXPECT_NE(o.err.find("backtrace_panic.cpp:14:3\n"), std::string::npos) << o.err;
  }
}

TEST(PanicBacktrace, FullShowsEveryFrameWithItsAddress) {
  const Outcome o = run("simple", {"TAVO_BACKTRACE=full"});
  EXPECT_EQ(WEXITSTATUS(o.status), 101);
  const auto ls = lines(o.err);
  ASSERT_GE(ls.size(), 4u) << o.err;
  EXPECT_TRUE(std::regex_match(ls[0], FIRST_LINE)) << ls[0];
  EXPECT_EQ(ls[1], "stack backtrace:");
  EXPECT_EQ(o.err.find("note:"), std::string::npos);
  const auto names = entries(ls, ls.size(), true);
  EXPECT_TRUE(any_contains(names, "user_panics"));
  EXPECT_TRUE(any_contains(names, "__tavo_begin_short_backtrace")) << o.err;
  EXPECT_TRUE(any_contains(names, "main"));
}

TEST(PanicBacktrace, ShortFormExaminesAtMost101Frames) {
  const Outcome o = run("deep", {"TAVO_BACKTRACE=1"});
  EXPECT_EQ(WEXITSTATUS(o.status), 101);
  const auto ls = lines(o.err);
  ASSERT_GE(ls.size(), 4u) << o.err;
  EXPECT_EQ(ls.back(), NOTE_SHORT);
  const auto names = entries(ls, ls.size() - 1, false);
  EXPECT_LE(names.size(), 101u);
  EXPECT_GE(names.size(), 80u);
  EXPECT_TRUE(any_contains(names, "recurse"));
  EXPECT_FALSE(any_contains(names, "app_main")) << o.err; // beyond the limit
}

TEST(PanicBacktrace, PanicInsideTheWalkAborts) {
  const Outcome o = run("bomb", {"TAVO_BACKTRACE=0"});
  // A panic while panicking ends the process (the runtime's abort traps: SIGILL, or SIGABRT).
  ASSERT_TRUE(WIFSIGNALED(o.status)) << o.err;
  EXPECT_TRUE(WTERMSIG(o.status) == SIGILL || WTERMSIG(o.status) == SIGABRT) << WTERMSIG(o.status);
  EXPECT_NE(o.err.find("inside the walk"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("cannot panic during the backtrace function"), std::string::npos) << o.err;
}

} // namespace
} // namespace tavo::test
