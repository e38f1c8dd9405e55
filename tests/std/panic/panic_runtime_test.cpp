// The panic runtime and runtime start seen from outside: tests/programs/panic_runtime.cpp runs
// as a child process in one mode per case; exit status, signal and standard error are compared
// exactly.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "std/process_support.hpp"

namespace {

using tavo::test::ChildOptions;
using tavo::test::died_by;
using tavo::test::exited_with;
using tavo::test::Outcome;

// The text ends in a newline, so it can be compared whole or cut from the front of standard error
// by its length once the report before it is gone.
const std::string NOTE =
    "note: run with `TAVO_BACKTRACE=1` environment variable to display a backtrace\n";

// The mode goes to the child as its single argument, which lets each test choose a scenario by
// name. Without options the child gets a default ChildOptions.
Outcome run(const char* mode, const ChildOptions& opt = {}) {
  return tavo::test::run_program("panic_runtime", std::vector<std::string>{mode}, opt);
}

// Consumes "thread '{name}' panicked at '{message}', {file:line:}{column}\n" from the front of
// `err`, where the program printed file:line: on stdout before panicking (`loc`).
::testing::AssertionResult take_report(std::string& err, const std::string& name,
                                       const std::string& message, const std::string& loc) {
  // The head is matched literally up to and including the colon after the line number, since `loc`
  // ends there. The column is not part of what the program printed, so it is scanned separately:
  // after a head ending in "12:" the text "5\n" is accepted whatever the digits are.
  const std::string head = "thread '" + name + "' panicked at '" + message + "', " + loc;
  if (err.compare(0, head.size(), head) != 0)
    return ::testing::AssertionFailure() << "expected a report starting with\n"
                                         << head << "\ngot\n"
                                         << err;
  std::size_t i = head.size();
  const std::size_t digits = i;
  while (i < err.size() && err[i] >= '0' && err[i] <= '9') ++i;
  // Three shapes are refused here: no digit at all, text that stops after the digits, and any
  // character but a newline behind them.
  if (i == digits || i >= err.size() || err[i] != '\n')
    return ::testing::AssertionFailure() << "no column and newline after the location: " << err;
  // The report is removed only once all of it has matched, and what is left is for the caller to
  // compare. On failure `err` keeps its full text, so later messages still show what the child
  // wrote.
  err.erase(0, i + 1);
  return ::testing::AssertionSuccess();
}

// The code main returns becomes the exit status, and a normal end leaves standard error empty.
TEST(PanicRuntime, MainReturnsItsCode) {
  const Outcome o = run("return");
  EXPECT_TRUE(exited_with(o.status, 42)) << o.status;
  EXPECT_EQ(o.err, "");
}

TEST(PanicRuntime, PanicInMainReportsThenExits101) {
  Outcome o = run("main");
  EXPECT_TRUE(exited_with(o.status, 101)) << o.status;
  EXPECT_TRUE(take_report(o.err, "main", "boom 1", o.out));
  // After the report has been taken off, equality with the note also proves that nothing follows
  // it.
  EXPECT_EQ(o.err, NOTE);
}

TEST(PanicRuntime, TheNoteComesOncePerProcess) {
  Outcome o = run("twice");
  EXPECT_TRUE(exited_with(o.status, 101)) << o.status;
  // This mode prints both locations on standard output with '|' between them. The part before the
  // bar belongs to the first report, the part after it to the second.
  const auto bar = o.out.find('|');
  ASSERT_NE(bar, std::string::npos) << o.out;
  EXPECT_TRUE(take_report(o.err, "main", "first", o.out.substr(0, bar)));
  // This must be an ASSERT: the erase below removes a fixed number of characters and would cut
  // into other text if the note were not there.
  ASSERT_EQ(o.err.compare(0, NOTE.size(), NOTE), 0) << o.err;
  o.err.erase(0, NOTE.size());
  EXPECT_TRUE(take_report(o.err, "main", "second", o.out.substr(bar + 1)));
  // Nothing may remain after the second report, which is what shows that the note was not
  // repeated.
  EXPECT_EQ(o.err, "");
}

TEST(PanicRuntime, BacktraceSettingDecidesTheNote) {
  // "0" and unset: the note; "full", "1" and the empty value ask for a trace instead.
  const struct {
    const char* value; // null: unset
    bool note;
  } cases[] = {{nullptr, true}, {"0", true},     {"1", false},
               {"", false},     {"full", false}, {"short", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    ChildOptions opt;
    // A null value must not reach this concatenation. It stands for a variable that is absent,
    // which is a different case from the empty value.
    if (c.value) opt.env.push_back(std::string("TAVO_BACKTRACE=") + c.value);
    Outcome o;
    if (c.value == nullptr) {
      // The test environment may set it; the child must start without it.
      const char* saved = getenv("TAVO_BACKTRACE");
      // The value is copied because the pointer from getenv may no longer be valid once the
      // variable is unset.
      std::string keep = saved ? saved : "";
      unsetenv("TAVO_BACKTRACE");
      o = run("main", opt);
      // The variable is put back right after the child has run, so the change does not leak into
      // later cases of this process. An unset variable stays unset.
      if (saved) setenv("TAVO_BACKTRACE", keep.c_str(), 1);
    } else {
      o = run("main", opt);
    }
    EXPECT_TRUE(exited_with(o.status, 101)) << o.status;
    EXPECT_TRUE(take_report(o.err, "main", "boom 1", o.out));
    // With a trace requested, only the absence of the note is checked. The rest of standard error
    // is left open, as the frames of a trace depend on the build.
    if (c.note)
      EXPECT_EQ(o.err, NOTE);
    else
      EXPECT_EQ(o.err.find("note: run with"), std::string::npos) << o.err;
  }
}

TEST(PanicRuntime, CaughtPanicsAndRethrownPayloads) {
  const struct {
    const char* mode;
    std::string out;
  } cases[] = {
      {"caught", "value 5\n"},   // the payload; set_hook works again afterwards
      {"resume", "caught 42\n"}, // resume_unwind runs no hook: nothing on stderr
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode);
    EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST(PanicRuntime, PanicInADestructorDuringUnwindingTraps) {
  Outcome o = run("dtor");
  // The expected signal is SIGILL here, whereas the fatal runtime errors tested further down end
  // in SIGABRT.
  EXPECT_TRUE(died_by(o.status, SIGILL)) << o.status;
  EXPECT_TRUE(take_report(o.err, "main", "outer", o.out));
  ASSERT_EQ(o.err.compare(0, NOTE.size(), NOTE), 0) << o.err;
  o.err.erase(0, NOTE.size());
  // The second report (the destructor's location is its own), then the abort line.
  const std::string second = "thread 'main' panicked at 'in drop', ";
  // Standard output holds the outer panic's location only, so the second report is compared up to
  // the point where its own location begins.
  ASSERT_EQ(o.err.compare(0, second.size(), second), 0) << o.err;
  const std::string tail = "thread panicked while panicking. aborting.\n";
  // The length is checked first because the unsigned subtraction in the next line would wrap round
  // on a shorter text.
  ASSERT_GE(o.err.size(), tail.size());
  EXPECT_EQ(o.err.substr(o.err.size() - tail.size()), tail);
  // The first note was erased above, so finding another one would mean that the second report
  // printed it again.
  EXPECT_EQ(o.err.find(NOTE), std::string::npos);
}

TEST(PanicRuntime, Hooks) {
  {
    SCOPED_TRACE("custom hook");
    const Outcome o = run("hook");
    EXPECT_TRUE(exited_with(o.status, 101)) << o.status;
    // Searching backwards from position 0 can only match at index 0, so a result of 0 means that
    // the text starts with this prefix. The line number after it is left out of the comparison.
    EXPECT_EQ(o.err.rfind("custom hook: hooked 3 at line ", 0), 0u) << o.err;
    // The default report contains this word, so its absence shows that the custom hook replaced
    // the report instead of adding to it.
    EXPECT_EQ(o.err.find("panicked"), std::string::npos);
  }
  {
    SCOPED_TRACE("take_hook twice gives the default report");
    Outcome o = run("take_twice");
    EXPECT_TRUE(exited_with(o.status, 101)) << o.status;
    EXPECT_TRUE(take_report(o.err, "main", "default again", o.out));
    EXPECT_EQ(o.err, NOTE);
  }
  {
    // The hook's set_hook panics (a panic during a panic); that panic's hook does the same, a
    // third panic, which aborts without running the hook.
    SCOPED_TRACE("set_hook inside the hook");
    const Outcome o = run("set_in_hook");
    EXPECT_TRUE(died_by(o.status, SIGILL)) << o.status;
    EXPECT_EQ(o.err, "hook\nhook\nthread panicked while processing panic. aborting.\n");
  }
}

TEST(PanicRuntime, ReportNamesAndPayloads) {
  {
    SCOPED_TRACE("a payload that is not text");
    Outcome o = run("box_any");
    EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
    // In this mode standard output carries the whole location, column included. Only the newline
    // has to be added, and the text can be compared in one piece.
    EXPECT_EQ(o.err, "thread 'main' panicked at 'Box<Any>', " + o.out + "\n" + NOTE);
  }
  {
    SCOPED_TRACE("a thread without a name");
    const Outcome o = run("unnamed");
    EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
    EXPECT_EQ(o.out, "caught\n");
    EXPECT_EQ(o.err.rfind("thread '<unnamed>' panicked at 'unnamed', ", 0), 0u) << o.err;
  }
  // The name is the one of the thread's handle, whoever installed it.
  const struct {
    const char* mode;
    int code;
    const char* out;
    const char* report;
  } cases[] = {
      {"registered", 0, "caught\n", "thread 'registered' panicked at 'after registering', "},
      {"main_name", 101, "main\n", "thread 'main' panicked at 'named?', "},
      {"current_before_start", 101, "none\n", "thread '<unnamed>' panicked at 'named?', "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode);
    EXPECT_TRUE(exited_with(o.status, c.code)) << o.status;
    // Standard output is used for a result text in these modes and gives no location, so the
    // report is checked only up to where the location starts.
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err.rfind(c.report, 0), 0u) << o.err;
  }
}

TEST(PanicRuntime, FatalErrors) {
  const struct {
    const char* mode;
    const char* report_message; // null: no report before the fatal line
    std::string fatal;
  } cases[] = {
      {"foreign", nullptr, "fatal runtime error: Tavo cannot catch foreign exceptions\n"},
      {"swallow", "swallowed", "fatal runtime error: Tavo panics must be rethrown\n"},
      {"no_catch", "nobody catches", "fatal runtime error: failed to initiate panic, error 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Outcome o = run(c.mode);
    EXPECT_TRUE(died_by(o.status, SIGABRT)) << o.status;
    // When a report is expected it is peeled off in two steps, first its line and then the note.
    // The final comparison can then be the same for all cases.
    if (c.report_message) {
      const std::string head = "thread '";
      // Only the opening of the line is required here, and the message is looked for within that
      // first line. The thread's name is not compared.
      ASSERT_EQ(o.err.rfind(head, 0), 0u) << o.err;
      const auto nl = o.err.find('\n');
      ASSERT_NE(nl, std::string::npos);
      EXPECT_NE(o.err.substr(0, nl).find(std::string("panicked at '") + c.report_message + "'"),
                std::string::npos);
      o.err.erase(0, nl + 1);
      ASSERT_EQ(o.err.rfind(NOTE, 0), 0u) << o.err;
      o.err.erase(0, NOTE.size());
    }
    // For "foreign" this is the complete standard error, so it also proves that no panic report
    // came before the fatal line.
    EXPECT_EQ(o.err, c.fatal);
  }
}

TEST(RuntimeStart, StackOverflowIsReported) {
  const struct {
    const char* mode;
    const char* name;
  } cases[] = {{"overflow_main", "main"}, {"overflow_thread", "<unknown>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ChildOptions opt;
    opt.env = tavo::test::without_sanitizer_segv();
    const Outcome o = run(c.mode, opt);
    EXPECT_TRUE(died_by(o.status, SIGABRT)) << o.status;
    // The message starts with a newline of its own, and the exact comparison leaves no room for a
    // panic report or a note around it.
    EXPECT_EQ(o.err, std::string("\nthread '") + c.name +
                         "' has overflowed its stack\nfatal runtime error: stack overflow\n");
  }
}

TEST(RuntimeStart, OtherFaultsAndSentSignalsKillAsWithoutAHandler) {
  for (const char* mode : {"null", "raise_segv"}) {
    SCOPED_TRACE(mode);
    ChildOptions opt;
    opt.env = tavo::test::without_sanitizer_segv();
    const Outcome o = run(mode, opt);
    // A stack overflow is reported and ends in SIGABRT. These cases must instead die of SIGSEGV
    // itself with nothing written.
    EXPECT_TRUE(died_by(o.status, SIGSEGV)) << o.status;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, "");
  }
}

TEST(RuntimeStart, HandlersInstalledBeforeStartStay) {
  ChildOptions opt;
  opt.env = tavo::test::without_sanitizer_segv();
  const Outcome o = run("own_handlers", opt);
  // The exit status alone carries the verdict in this mode.
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
}

TEST(RuntimeStart, ExitQueueRunsTenPassesThenRefuses) {
  const Outcome o = run("exit_queue");
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
  // The digits count the passes, and the last word stands for the request that was turned down
  // after the tenth.
  EXPECT_EQ(o.out, "1 2 3 4 5 6 7 8 9 10 refused\n");
}

TEST(RuntimeStart, DrainingTheExitQueueTwicePanics) {
  const Outcome o = run("drain_twice");
  // The panic here ends the process with SIGABRT, not with the exit code 101 of a panic in main.
  EXPECT_TRUE(died_by(o.status, SIGABRT)) << o.status;
  EXPECT_EQ(o.err.rfind("thread 'main' panicked at 'assertion failed: queue != DONE', ", 0), 0u)
      << o.err;
}

TEST(PanicRuntime, ReportGoesToTheCaptureSink) {
  const Outcome o = run("captured_report");
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
  // Standard error must stay empty while the report and the note turn up in standard output, so
  // the text was redirected and not duplicated.
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.rfind("thread 'main' panicked at 'into the sink', ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find(NOTE), std::string::npos) << o.out;
}

TEST(RuntimeStart, ClosedStandardDescriptorsAreReopened) {
  ChildOptions opt;
  opt.close_all_std = true;
  const Outcome o = run("closed_fds", opt);
  // 1x: descriptor x still closed; 2x: close-on-exec; 30: the next open took a low number.
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
}

TEST(RuntimeStart, BrokenPipeIsAnErrorNotASignal) {
  const Outcome o = run("broken_pipe");
  // A normal exit is the point of the test, as the default action of SIGPIPE would kill the child
  // before it could print the error's name.
  EXPECT_TRUE(exited_with(o.status, 0)) << o.status;
  EXPECT_EQ(o.out, "BrokenPipe\n");
}

TEST(RuntimeStart, ExitAndAbort) {
  {
    SCOPED_TRACE("exit flushes buffered output");
    const Outcome o = run("exit_code");
    EXPECT_TRUE(exited_with(o.status, 3)) << o.status;
    // The text has no newline at its end, so flushing at line ends could not explain its arrival.
    EXPECT_EQ(o.out, "flushed by exit");
  }
  {
    SCOPED_TRACE("abort loses it");
    const Outcome o = run("abort");
    EXPECT_TRUE(died_by(o.status, SIGABRT)) << o.status;
    EXPECT_EQ(o.out, "");
  }
  {
    // process::exit on another thread leaves the main thread's alternate stack mapped (8: it
    // was unmapped; 9: there was none).
    SCOPED_TRACE("exit from a spawned thread");
    ChildOptions opt;
    opt.env = tavo::test::without_sanitizer_segv();
    const Outcome o = run("exit_from_thread", opt);
    // Code 7 is the success value of this mode, while 8 and 9 name the two ways it can fail.
    EXPECT_TRUE(exited_with(o.status, 7)) << o.status;
  }
}

} // namespace
