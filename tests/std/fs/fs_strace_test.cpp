// The system calls of the file operations, seen by strace: every descriptor opened close-on-exec
// from its creation, and nothing at all for a path with a NUL byte or for set_len(2^63).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "std/fs/fs_test_support.hpp"
#include "std/process_support.hpp"

namespace {

using StraceTest = tavo::fs::test::Scratch;

TEST_F(StraceTest, EveryOpenIsCloseOnExecAndRefusedCallsNeverReachTheSystem) {
  if (!tavo::test::strace_works()) GTEST_SKIP() << "strace cannot trace here";
  const std::string log = at("trace.log");
  const std::string work = at("work");
  ASSERT_EQ(std::system(("mkdir " + work).c_str()), 0);
  const std::string cmd =
      tavo::test::traced_command(log, tavo::test::program_path("fs_calls") + " " + work);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(log);
  std::string line;
  int opens = 0, dups = 0;
  while (std::getline(in, line)) {
    // Only the program's own work: the loader's opens come before it names the directory.
    const bool ours = line.find(work) != std::string::npos;
    if ((line.find("open(") != std::string::npos || line.find("openat(") != std::string::npos) &&
        ours) {
      ++opens;
      EXPECT_NE(line.find("O_CLOEXEC"), std::string::npos) << line;
    }
    if (line.find("F_DUPFD") != std::string::npos) {
      ++dups;
      EXPECT_NE(line.find("F_DUPFD_CLOEXEC"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("tavo-nul-marker"), std::string::npos) << line;
    EXPECT_EQ(line.find("9223372036854775808"), std::string::npos) << line;
    EXPECT_EQ(line.find("-9223372036854775808"), std::string::npos) << line;
  }
  EXPECT_GE(opens, 10);
  EXPECT_EQ(dups, 1);
}

} // namespace
