// The panic report's backtrace, line by line, in child processes started through the runtime:
// TAVO_BACKTRACE unset, "0", "1" (short: between the markers, relative numbering, the closing
// note; exactly the program's frames for panics of every kind), "full" (every frame with its
// address), the 101-frame limit of the short form, a walk callback that panics, and where a
// captured backtrace starts.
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
const std::regex FIRST_LINE("thread 'main' panicked at 'boom', .*backtrace_panic\\.cpp:53:5");

TEST(PanicBacktrace, UnsetAndZeroPrintTheNoteOnly) {
  for (const char* v : {"", "TAVO_BACKTRACE=0"}) {
    SCOPED_TRACE(v);
    const Outcome o = run("simple", *v ? std::vector<std::string>{v} : std::vector<std::string>{});
    ASSERT_TRUE(WIFEXITED(o.status));
    EXPECT_EQ(WEXITSTATUS(o.status), 101);
    const auto ls = lines(o.err);
    ASSERT_EQ(ls.size(), 2u) << o.err;
    EXPECT_TRUE(std::regex_match(ls[0], FIRST_LINE)) << ls[0];
    EXPECT_EQ(ls[1],
              "note: run with `TAVO_BACKTRACE=1` environment variable to display a backtrace");
  }
}

// Checks the entries between the header and `end`: numbered from 0 in order, each name line
// followed by at most one location line. Returns the names.
std::vector<std::string> entries(const std::vector<std::string>& ls, size_t end, bool full) {
  const std::regex numbered(full ? "^ *([0-9]+): +0x[0-9a-f]+ - (.*)$" : "^ *([0-9]+): (.*)$");
  // The column is left out where the debug information has none (assembly sources).
  const std::regex location(full ? "^ {31}at .+:[0-9]+(:[0-9]+)?$"
                                 : "^ {13}at .+:[0-9]+(:[0-9]+)?$");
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
    for (const char* hidden : {"__tavo_end_short_backtrace", "__tavo_begin_short_backtrace",
                               "backtrace::trace", "__libc_start", "Unwind", "default_hook"})
      EXPECT_FALSE(any_contains(names, hidden)) << hidden << "\n" << o.err;
    for (const std::string& n : names) EXPECT_TRUE(n != "main" && n != "_start") << o.err;
    EXPECT_NE(o.err.find("backtrace_panic.cpp:53:5\n"), std::string::npos) << o.err;
  }
}

// An entry's name without what varies with the compiler and the optimisation: the
// "(anonymous namespace)::" qualifier, a clone suffix (" [clone .cold]") and the empty "()".
std::string plain(std::string n) {
  for (const std::string cut : {"(anonymous namespace)::"})
    for (size_t at; (at = n.find(cut)) != std::string::npos;) n.erase(at, cut.size());
  if (const size_t c = n.find(" [clone "); c != std::string::npos) n.resize(c);
  if (n.size() > 2 && n.compare(n.size() - 2, 2, "()") == 0) n.resize(n.size() - 2);
  return n;
}

std::vector<std::string> plain_entries(const Outcome& o) {
  const auto ls = lines(o.err);
  EXPECT_GE(ls.size(), 3u) << o.err;
  if (ls.size() < 3) return {};
  EXPECT_EQ(ls[1], "stack backtrace:") << o.err;
  EXPECT_EQ(ls.back(), NOTE_SHORT) << o.err;
  std::vector<std::string> names = entries(ls, ls.size() - 1, false);
  for (std::string& n : names) n = plain(n);
  return names;
}

TEST(PanicBacktrace, ShortStartsAtThePanickingFunctionAndEndsAtMain) {
  // Neither the panic machinery (the macro's helpers, Vec::operator[], unwrap, expect, value, the
  // entry points, tavo_begin_unwind) nor the start-up code between the markers and the
  // program's functions is shown; the program's inlined functions are.
  struct Case {
    const char* mode;
    std::vector<std::string> names;
    int exit;
  };
  const Case cases[] = {
      {"simple", {"user_panics", "app_main"}, 101},
      {"index", {"user_panics", "app_main"}, 101},
      {"unwrap", {"user_panics", "app_main"}, 101},
      {"expect", {"user_panics", "app_main"}, 101},
      {"value", {"user_panics", "app_main"}, 101},
      {"direct", {"user_panics", "app_main"}, 101},
      {"inline", {"user_inline_step", "user_panics", "app_main"}, 101},
      // A spawned thread's trace ends at its routine.
      {"thread", {"user_panics", "thread_main"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode, {"TAVO_BACKTRACE=1"});
    ASSERT_TRUE(WIFEXITED(o.status)) << o.err;
    EXPECT_EQ(WEXITSTATUS(o.status), c.exit) << o.err;
    EXPECT_EQ(plain_entries(o), c.names) << o.err;
  }
}

TEST(PanicBacktrace, CapturedBacktraceStartsAtItsCaller) {
  // The capture's own frames (the walk, Backtrace::create, Backtrace::capture) are left out.
  const Outcome o = run("capture", {});
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << o.err;
  std::vector<std::string> names;
  for (const std::string& l : lines(o.err)) {
    if (l.size() > 6 && l[4] == ':' && l[5] == ' ') names.push_back(plain(l.substr(6)));
  }
  ASSERT_GE(names.size(), 2u) << o.err;
  EXPECT_EQ(names[0], "user_captures") << o.err;
  EXPECT_EQ(names[1], "app_main") << o.err;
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
