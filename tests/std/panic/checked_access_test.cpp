// Panics seen from outside, through the runtime (exit code 101, the report on standard error):
// Result's checked accessors on the wrong side report unwrap()'s texts at the caller's line, and
// a panic raised inside the library names a project path (src/...), the same whatever folder the
// library was built in. Each case runs tests/programs/checked_access.cpp as a child process.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "std/process_support.hpp"

namespace {

using tavo::test::exited_with;
using tavo::test::Outcome;
using tavo::test::run_program;

const std::string NOTE =
    "note: run with `TAVO_BACKTRACE=1` environment variable to display a backtrace\n";

// The report's location "file:line:col" split off its end; empty when the shape is wrong.
struct Reported {
  std::string head, file;
  int line = 0;
};
Reported split_report(const std::string& err) {
  static const std::regex shape(
      "^(thread 'main' panicked at '[^]*', )([^:\n]+):([0-9]+):[0-9]+\n$");
  Reported r;
  if (err.size() < NOTE.size() || err.substr(err.size() - NOTE.size()) != NOTE) return r;
  std::smatch m;
  const std::string first = err.substr(0, err.size() - NOTE.size());
  if (!std::regex_match(first, m, shape)) return r;
  r.head = m[1];
  r.file = m[2];
  r.line = std::stoi(m[3]);
  return r;
}

TEST(CheckedAccess, WrongSideReportsTheCallersLine) {
  const struct {
    const char* mode;
    std::string message;
  } cases[] = {
      {"value", "called `Result::unwrap()` on an `Err` value: Os { code: 2, kind: NotFound, "
                "message: \"No such file or directory\" }"},
      {"error", "called `Result::unwrap_err()` on an `Ok` value: 7"},
      {"void_error", "called `Result::unwrap_err()` on an `Ok` value: ()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run_program("checked_access", c.mode);
    EXPECT_TRUE(exited_with(o.status, 101)) << "status " << o.status << "\n" << o.err;
    ASSERT_FALSE(o.out.empty()); // the program's own file:line:
    const std::string head = "thread 'main' panicked at '" + c.message + "', " + o.out;
    ASSERT_EQ(o.err.substr(0, head.size()), head) << o.err;
    const Reported r = split_report(o.err);
    EXPECT_FALSE(r.file.empty()) << o.err;
  }
}

// The source tree, from this file's own path (tests/std/panic/checked_access_test.cpp).
std::string source_root() {
  const std::string self = __FILE__;
  return self.substr(0, self.rfind("tests/std/panic/"));
}

TEST(CheckedAccess, PanicsInsideTheLibraryNameProjectPaths) {
  const struct {
    const char* mode;
    std::string message;
    const char* file;      // where the library raises it
    const char* line_text; // what that line holds
  } cases[] = {
      {"index", "index out of bounds: the len is 1 but the index is 3", "src/alloc/vec/panics.cpp",
       "panic_bounds_check"},
      {"print", "failed printing to stdout: No space left on device (os error 28)",
       "src/std/io/print.cpp", "failed printing to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run_program("checked_access", c.mode);
    EXPECT_TRUE(exited_with(o.status, 101)) << "status " << o.status << "\n" << o.err;
    const Reported r = split_report(o.err);
    ASSERT_FALSE(r.file.empty()) << o.err;
    EXPECT_EQ(r.head, "thread 'main' panicked at '" + c.message + "', ");
    // Relative to the source root, not the build machine's folder.
    EXPECT_EQ(r.file, c.file);
    std::ifstream in(source_root() + r.file);
    std::string text;
    for (int i = 0; i < r.line && std::getline(in, text);) ++i;
    EXPECT_NE(text.find(c.line_text), std::string::npos) << r.file << ":" << r.line << ": " << text;
  }
}

} // namespace
