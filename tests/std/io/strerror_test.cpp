// The C library's text of an OS error is decoded lossily (it follows the locale and need not be
// UTF-8), and a failing strerror_r panics. tests/programs/io_strerror.cpp stands in for the C
// library's function.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>

#include "std/process_support.hpp"

namespace {

TEST(IoStrerror, NonUtf8TextIsShownLossily) {
  const auto o = tavo::test::run_program("io_strerror", "latin1");
  ASSERT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status << o.err;
  // One U+FFFD per broken run: the Latin-1 byte, the lone continuation byte, the cut sequence.
  const std::string text = "Op\uFFFDration non permise \uFFFD|\uFFFD";
  EXPECT_EQ(o.out, text + " (os error 1)\nOs { code: 1, kind: PermissionDenied, message: \"" +
                       text + "\" }\n");
}

TEST(IoStrerror, UnterminatedTextStopsAtTheBuffer) {
  const auto o = tavo::test::run_program("io_strerror", "unterminated");
  ASSERT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status << o.err;
  std::string want(128, 'z');
  want.append(" (os error 1)");
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), want);
}

TEST(IoStrerror, FailureToDescribePanics) {
  const auto o = tavo::test::run_program("io_strerror", "negative");
  EXPECT_TRUE(tavo::test::died_by_abort(o.status)) << o.status;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("thread '<unnamed>' panicked at 'strerror_r failure', ", 0), 0u) << o.err;
}

} // namespace
