// Panics of the freestanding entry points in a program that does not start through the runtime,
// seen from outside: the report on standard error, exactly; with no catching frame on the
// thread the unwind cannot start, so the fatal line follows and the process aborts. Each case
// runs tests/programs/panic_report.cpp as a child process.
#include <gtest/gtest.h>

#include <string>

#include "std/process_support.hpp"

namespace {

using tavo::test::died_by_abort;
using tavo::test::Outcome;
using tavo::test::run_program;

const std::string AFTER_REPORT =
    "note: run with `TAVO_BACKTRACE=1` environment variable to display a backtrace\n"
    "fatal runtime error: failed to initiate panic, error 5\n";

TEST(PanicReport, ExactTextThenAbort) {
  const struct {
    const char* mode;
    std::string message; // what stands between "panicked at " and the location
  } cases[] = {
      {"fmt", "'boom 42', "},
      {"bounds", "'index out of bounds: the len is 3 but the index is 5', "},
      {"long", "'" + std::string(3000, 'x') + "|7', "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run_program("panic_report", c.mode);
    ASSERT_FALSE(o.out.empty()); // the location the program expects
    EXPECT_EQ(o.err, "thread '<unnamed>' panicked at " + c.message + o.out + "\n" + AFTER_REPORT);
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
}

TEST(PanicReport, MacroReportsItsOwnLine) {
  const Outcome o = run_program("panic_report", "macro");
  const std::string prefix = "thread '<unnamed>' panicked at 'boom 42', " + o.out;
  ASSERT_GT(o.err.size(), prefix.size() + 1);
  EXPECT_EQ(o.err.substr(0, prefix.size()), prefix);
  const std::string col = o.err.substr(prefix.size());
  const auto digits = col.find_first_not_of("0123456789");
  EXPECT_GT(digits, 0u);
  EXPECT_EQ(col.substr(digits), "\n" + AFTER_REPORT);
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

TEST(PanicReport, InfoWithoutMessageIsABrokenCall) {
  // The freestanding layer always gives a message; without one the runtime panics instead.
  for (const char* mode : {"str", "none"}) {
    SCOPED_TRACE(mode);
    const Outcome o = run_program("panic_report", mode);
    const std::string head =
        "thread '<unnamed>' panicked at 'called `Option::unwrap()` on a `None` value', ";
    EXPECT_EQ(o.err.rfind(head, 0), 0u) << o.err;
    ASSERT_GT(o.err.size(), AFTER_REPORT.size());
    EXPECT_EQ(o.err.substr(o.err.size() - AFTER_REPORT.size()), AFTER_REPORT);
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
}

TEST(PanicReport, ClosedStderrStillAborts) {
  const Outcome o = run_program("panic_report", "fmt", /*close_stderr=*/true);
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

} // namespace
