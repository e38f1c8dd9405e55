// The interim panic implementation, seen from outside: the report on standard error, exactly,
// and death by SIGABRT. Each case runs tests/programs/panic_report.cpp as a child process.
#include <gtest/gtest.h>

#include <string>

#include "std/process_support.hpp"

namespace {

using tavo::test::died_by_abort;
using tavo::test::Outcome;
using tavo::test::run_program;

TEST(PanicReport, ExactTextThenAbort) {
  const struct {
    const char* mode;
    std::string message; // what stands between "panicked at " and the location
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
    ASSERT_FALSE(o.out.empty()); // the location the program expects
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
  EXPECT_EQ(col.find_first_not_of("0123456789"), col.size() - 1) << col;
  EXPECT_EQ(col.back(), '\n');
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

TEST(PanicReport, ClosedStderrStillAborts) {
  const Outcome o = run_program("panic_report", "fmt", /*close_stderr=*/true);
  EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
}

} // namespace
