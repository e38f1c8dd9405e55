// Backtrace capture and printing: the disabled and captured forms, the full and short layouts,
// inlined calls as continuation lines in a Backtrace but numbered entries in a live trace, file
// names relative to the working directory, and the capture setting read once from the
// environment (in child processes).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include <tavo/backtrace.hpp>
#include <tavo/fmt.hpp>
#include <tavo/io.hpp>
#include <tavo/string.hpp>

#include "std/backtrace/format_support.hpp"
#include "std/backtrace/printing.hpp"
#include "std/process_support.hpp"

namespace tavo::test {
namespace {

using namespace tavo::literals;
using namespace tavo::test::forms;
using backtrace::Backtrace;
using backtrace::BacktraceStatus;

// getline drops the newline, and a final newline does not produce an extra empty line.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Line of the capture below, for the location checks.
int CAPTURE_LINE = 0;

// The name an inlined call of an internal-linkage function is reported under: the debug
// information's own. g++ gives such functions no linkage name, only their plain name; clang
// gives them one, and it demangles to the qualified name.
std::string inlined_name(const char* plain) {
#if defined(__clang__)
  return std::string("tavo::test::(anonymous namespace)::") + plain + "()";
#else
  return plain;
#endif
}

static inline __attribute__((always_inline)) Backtrace inlined_capture() {
  CAPTURE_LINE = __LINE__ + 1;
  return Backtrace::force_capture();
}

// Kept out of line so that it owns a real frame, into which inlined_capture() is folded.
__attribute__((noinline)) Backtrace outer_capture() {
  Backtrace b = inlined_capture();
  // Work after the call keeps the compiler from turning it into a tail call, which would remove
  // this frame from the stack.
  asm volatile("");
  return b;
}

std::string LIVE_FULL;
static inline __attribute__((always_inline)) void inlined_live() {
  LIVE_FULL = display(backtrace::DisplayBacktrace{backtrace::PrintFmt::Full});
}
__attribute__((noinline)) void outer_live() {
  inlined_live();
  asm volatile("");
}

TEST(Backtrace, DisabledForms) {
  const Backtrace b = Backtrace::disabled();
  EXPECT_EQ(b.status(), BacktraceStatus::Disabled);
  EXPECT_EQ(display(b), "disabled backtrace");
  EXPECT_EQ(debug(b), "<disabled>");
  EXPECT_EQ(debug(BacktraceStatus::Unsupported), "Unsupported");
  EXPECT_EQ(debug(BacktraceStatus::Disabled), "Disabled");
  EXPECT_EQ(debug(BacktraceStatus::Captured), "Captured");
}

TEST(Backtrace, CapturedDisplayNumbersFramesAndContinuesInlinedCalls) {
  const Backtrace b = outer_capture();
  ASSERT_EQ(b.status(), BacktraceStatus::Captured);
  EXPECT_GT(b.frame_count(), 3u);
  const auto ls = lines(display(b));
  // Every entry is "{:4}: name" or a 6-blank continuation, each followed by its location line.
  bool inlined_then_outer = false;
  for (size_t i = 0; i < ls.size(); ++i) {
    const std::string& l = ls[i];
    if (l.rfind("             at ", 0) == 0) continue;
    const bool numbered = l.size() > 6 && l[4] == ':' && l[5] == ' ' &&
                          l.substr(0, 4).find_first_not_of(' ') != std::string::npos;
    const bool continuation = l.rfind("      ", 0) == 0 && l[6] != ' ';
    EXPECT_TRUE(numbered || continuation) << l;
    if (numbered && l.find("inlined_capture") != std::string::npos) {
      ASSERT_LT(i + 3, ls.size());
      EXPECT_EQ(ls[i + 1].rfind("             at ", 0), 0u) << ls[i + 1];
      EXPECT_NE(ls[i + 1].find("backtrace_test.cpp:" + std::to_string(CAPTURE_LINE)),
                std::string::npos)
          << ls[i + 1];
      EXPECT_EQ(ls[i + 2].rfind("      tavo::test::(anonymous namespace)::outer_capture()", 0), 0u)
          << ls[i + 2];
      inlined_then_outer = true;
    }
  }
  EXPECT_TRUE(inlined_then_outer) << display(b);
  // Short display of a Backtrace has no column and no header or note.
  EXPECT_EQ(display(b).find("stack backtrace"), std::string::npos);
  EXPECT_EQ(display(b).find("note:"), std::string::npos);
}

TEST(Backtrace, ShortDisplayAndDebugStartAtTheCapturingFunction) {
  // Not at the walk or at Backtrace::force_capture: the first entry is the code that captured
  // (here inlined into its caller, so the caller is the continuation line).
  const Backtrace b = outer_capture();
  const auto ls = lines(display(b));
  ASSERT_GE(ls.size(), 3u);
  EXPECT_EQ(ls[0], "   0: " + inlined_name("inlined_capture")) << display(b);
  EXPECT_EQ(ls[2].rfind("      tavo::test::(anonymous namespace)::outer_capture()", 0), 0u)
      << display(b);
  EXPECT_EQ(debug(b).rfind("Backtrace [{ fn: \"" + inlined_name("inlined_capture") + "\"", 0), 0u)
      << debug(b);
  // The full form keeps every frame.
  EXPECT_GT(lines(alternate(b)).size(), ls.size());
}

TEST(Backtrace, ShortRoleOfSymbolNames) {
  // The machinery is known by its tag or by the runtime's C-level names, never by a namespace.
  using backtrace::detail::ShortRole;
  struct Case {
    const char* name;
    ShortRole role;
  };
  const Case cases[] = {
      {"__tavo_begin_short_backtrace", ShortRole::BeginMarker},
      {"__tavo_end_short_backtrace", ShortRole::EndMarker},
      {"tavo_begin_unwind", ShortRole::Machinery},
      {"tavo_begin_unwind.localalias", ShortRole::Machinery},
      {"tavo_panic", ShortRole::Machinery},
      {"__tavo_try", ShortRole::Machinery},
      {"_ZN4tavo3VecIiEixB14tavo_machineryEm", ShortRole::Machinery},
      {"_ZN4tavo2v13VecIiEixB14tavo_machineryEm", ShortRole::Machinery}, // an inline namespace
      {"tavo::v1::Vec<int>::operator[][abi:tavo_machinery](unsigned long)", ShortRole::Machinery},
      {"_ZN4tavo3VecIiEixEm", ShortRole::Other},
      {"tavo::panicking::panic_fmt(tavo::fmt::Arguments const&, tavo::Location const&)",
       ShortRole::Other},
      {"tavo_begin_unwinder", ShortRole::Other},
      {"my_tavo_panic", ShortRole::Other},
      {"_Z17my_tavo_machineryv", ShortRole::Other},
      {"operator()", ShortRole::Other},
      {"main", ShortRole::Other},
  };
  for (const Case& c : cases) {
    const std::string n = c.name;
    EXPECT_EQ(
        backtrace::detail::short_role({reinterpret_cast<const std::uint8_t*>(n.data()), n.size()}),
        c.role)
        << n;
  }
}

TEST(Backtrace, FullDisplayShowsAddressesRightAligned) {
  const Backtrace b = outer_capture();
  const auto ls = lines(alternate(b));
  ASSERT_FALSE(ls.empty());
  // "   0: " then the address right-aligned in 18 columns, " - ", the name.
  EXPECT_EQ(ls[0].substr(0, 6), "   0: ");
  // The address column covers indices 6 to 23, so the separator starts at 24 and the name at 27.
  const std::string addr = ls[0].substr(6, 18);
  const size_t hex = addr.find("0x");
  ASSERT_NE(hex, std::string::npos) << ls[0];
  // The first character that is not blank must begin the 0x prefix. The next check finds no blank
  // after the digits, so the padding is all on the left.
  EXPECT_EQ(addr.find_first_not_of(' '), hex);
  EXPECT_EQ(addr.find_first_not_of("0123456789abcdef", hex + 2), std::string::npos) << ls[0];
  EXPECT_EQ(ls[0].substr(24, 3), " - ");
  // Locations are indented past the address column; continuations by 6 + 21 blanks.
  for (const std::string& l : ls) {
    // Location text starts at column 31, four past the name column at 27.
    if (l.find(" at ") != std::string::npos && l.find_first_not_of(' ') == 31) continue;
    if (l.rfind("                           ", 0) == 0 && l[27] != ' ') continue;
    EXPECT_EQ(l[4], ':') << l;
  }
}

TEST(Backtrace, DebugListsSymbolsWithFileAndLine) {
  const Backtrace b = outer_capture();
  const std::string d = debug(b);
  EXPECT_EQ(d.rfind("Backtrace [{ fn: \"", 0), 0u) << d;
  const std::string want = "{ fn: \"" + inlined_name("inlined_capture") + "\", file: \"";
  const size_t at = d.find(want);
  ASSERT_NE(at, std::string::npos) << d;
  const size_t line = d.find("\", line: " + std::to_string(CAPTURE_LINE) + " }", at);
  EXPECT_NE(line, std::string::npos) << d.substr(at, 300);
  EXPECT_NE(d.find("backtrace_test.cpp", at), std::string::npos);
}

TEST(Backtrace, ShortFileNamesAreRelativeToTheWorkingDirectory) {
  char old[PATH_MAX];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  std::string dir = __FILE__;
  dir.resize(dir.rfind('/'));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const Backtrace b = outer_capture();
  const std::string shown = display(b);
  const std::string full = alternate(b);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_NE(
      shown.find("             at ./backtrace_test.cpp:" + std::to_string(CAPTURE_LINE) + "\n"),
      std::string::npos)
      << shown;
  EXPECT_NE(full.find("at " + dir + "/backtrace_test.cpp:" + std::to_string(CAPTURE_LINE) + "\n"),
            std::string::npos)
      << full;
}

TEST(Backtrace, LiveTraceNumbersEveryInlinedSymbol) {
  outer_live();
  const auto ls = lines(LIVE_FULL);
  ASSERT_FALSE(ls.empty());
  EXPECT_EQ(ls[0], "stack backtrace:");
  int inl = -1, outer = -1;
  for (size_t i = 1; i < ls.size(); ++i) {
    if (ls[i].find(" - " + inlined_name("inlined_live")) != std::string::npos) inl = int(i);
    if (ls[i].find(" - tavo::test::(anonymous namespace)::outer_live()") != std::string::npos)
      outer = int(i);
  }
  ASSERT_GT(inl, 0) << LIVE_FULL;
  ASSERT_GT(outer, inl);
  // Both numbered, consecutively, and the full form shows the column.
  EXPECT_EQ(ls[size_t(inl)][4], ':');
  EXPECT_EQ(ls[size_t(outer)][4], ':');
  EXPECT_EQ(std::stoi(ls[size_t(outer)].substr(0, 4)), std::stoi(ls[size_t(inl)].substr(0, 4)) + 1);
  EXPECT_EQ(ls[size_t(inl) + 1].rfind("                               at ", 0), 0u)
      << ls[size_t(inl) + 1];
  EXPECT_EQ(std::count(ls[size_t(inl) + 1].begin(), ls[size_t(inl) + 1].end(), ':'), 2)
      << ls[size_t(inl) + 1];
  EXPECT_EQ(LIVE_FULL.find("note:"), std::string::npos);
}

TEST(Backtrace, ShortLiveTraceWithoutTheEndMarkerPrintsOnlyHeaderAndNote) {
  EXPECT_EQ(display(backtrace::DisplayBacktrace{backtrace::PrintFmt::Short}),
            "stack backtrace:\nnote: Some details are omitted, run with `TAVO_BACKTRACE=full` for "
            "a verbose "
            "backtrace.\n");
}

TEST(Backtrace, WalkStopsWhenTheCallbackSaysSo) {
  int seen = 0;
  backtrace::trace([&](const backtrace::Frame& f) {
    EXPECT_NE(f.ip(), 0u);
    // The first call returns true and the second returns false, so the walk must end with seen at
    // 2.
    return ++seen < 2;
  });
  EXPECT_EQ(seen, 2);
  std::vector<backtrace::Frame> frames;
  backtrace::trace([&](const backtrace::Frame& f) {
    // The callback gets only a reference, so a clone is stored for use after the walk.
    frames.push_back(f.clone());
    return true;
  });
  ASSERT_GT(frames.size(), 2u);
  const std::string d = debug(frames[0]);
  EXPECT_EQ(d.rfind("Frame { ip: 0x", 0), 0u) << d;
  EXPECT_NE(d.find(", symbol_address: 0x"), std::string::npos) << d;
}

// A byte writer that keeps what it is given, or fails every write.
struct Bytes final : io::Write {
  std::string s;
  bool fail = false;
  // Accepts the whole buffer in one call, so a caller that loops over short writes finishes at
  // once. With fail set, nothing is stored.
  io::Result<usize> write(std::span<const std::uint8_t> buf) override {
    if (fail) return Err(io::Error(io::ErrorKind::BrokenPipe));
    s.append(reinterpret_cast<const char*>(buf.data()), buf.size());
    return buf.size();
  }
  io::Result<void> flush() override { return {}; }
};

TEST(Backtrace, PrintWritesTheLiveTraceOrReturnsTheWriteError) {
  Bytes ok;
  ASSERT_TRUE(backtrace::print(ok, backtrace::PrintFmt::Full).is_ok());
  EXPECT_EQ(ok.s.rfind("stack backtrace:\n   0: ", 0), 0u) << ok.s;
  // gtest builds the name of the test's class from the test name, so this finds the frame of the
  // running test body.
  EXPECT_NE(ok.s.find("PrintWritesTheLiveTraceOrReturnsTheWriteError"), std::string::npos);
  Bytes broken;
  broken.fail = true;
  const auto r = backtrace::print(broken, backtrace::PrintFmt::Short);
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error().kind(), io::ErrorKind::BrokenPipe);
}

// Runs prog_backtrace_env with the two variables set (null: unset) and returns its output.
std::string run_env(const char* lib, const char* bt) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    lib ? setenv("TAVO_LIB_BACKTRACE", lib, 1) : unsetenv("TAVO_LIB_BACKTRACE");
    bt ? setenv("TAVO_BACKTRACE", bt, 1) : unsetenv("TAVO_BACKTRACE");
    const std::string path = tavo::test::program_path("backtrace_env");
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string s;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return s;
}

TEST(Backtrace, CaptureSettingIsReadOnceFromTheEnvironment) {
  struct Case {
    const char* lib;
    const char* bt;
    const char* status;
  } cases[] = {
      {nullptr, nullptr, "Disabled"},
      {nullptr, "1", "Captured"},
      {nullptr, "0", "Disabled"},
      {nullptr, "", "Captured"},
      {"0", "1", "Disabled"},
      {"1", "0", "Captured"},
      {"full", nullptr, "Captured"},
      {"\xff", "1", "Captured"}, // invalid text: TAVO_BACKTRACE
                                 // decides
      {"\xff", nullptr, "Disabled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.lib ? c.lib : "<unset>") << " / " << (c.bt ? c.bt : "<unset>"));
    EXPECT_EQ(run_env(c.lib, c.bt), std::string(c.status) + "\n" + c.status + "\n");
  }
}

} // namespace
} // namespace tavo::test
