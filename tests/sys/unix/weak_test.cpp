// Optional C library functions looked up by name: found ones are the C library's own, absent ones
// fail with ENOSYS, and only a proper C string is looked up.
#include <gtest/gtest.h>

#include <cerrno>

#include <unistd.h>

#include "sys/unix/weak.hpp"

namespace {

using tavo::usize;
using tavo::sys::unix::WeakFn;

TEST(WeakFn, FindsTheCLibraryFunction) {
  static constinit WeakFn<int(void*, usize)> getentropy_fn("getentropy");
  EXPECT_EQ(getentropy_fn.get(), &::getentropy);
  unsigned char buf[16] = {};
  EXPECT_EQ(getentropy_fn.call(buf, sizeof buf), 0);
  EXPECT_EQ(getentropy_fn.get(), &::getentropy); // the cached answer
}

TEST(WeakFn, AbsentFunctionFailsWithEnosys) {
  static constinit WeakFn<int(int)> missing("tavo_no_such_function_anywhere");
  // A name with a NUL before its end is no C symbol, although its first part is one.
  static constinit WeakFn<int(void*, usize)> inner_nul("getentropy\0tail");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(missing.get(), nullptr);
    EXPECT_EQ(inner_nul.get(), nullptr);
    errno = 0;
    EXPECT_EQ(missing.call(7), -1);
    EXPECT_EQ(errno, ENOSYS);
    errno = 0;
    unsigned char buf[4];
    EXPECT_EQ(inner_nul.call(buf, sizeof buf), -1);
    EXPECT_EQ(errno, ENOSYS);
  }
}

} // namespace
