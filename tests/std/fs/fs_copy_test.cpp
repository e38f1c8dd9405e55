// copy: contents, permissions and times carried over, the fixed errors, a copy onto itself or onto
// a hard link of the source (refused, source intact), and a FIFO as destination.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "std/fs/fs_test_support.hpp"

namespace {

using namespace tavo;
using namespace tavo::fs;
using tavo::fs::test::err_text;
using tavo::fs::test::path_of;

using CopyTest = tavo::fs::test::Scratch;

TEST_F(CopyTest, CopiesBytesPermissionsAndTimes) {
  const std::string body(300000, 'q');
  put(at("src"), body);
  ASSERT_EQ(::chmod(at("src").c_str(), 0640), 0);
  // Set after the write, which would otherwise move the modification time. Element 0 is the access
  // time and element 1 the modification time, so the checks below look for 1234567890 s and
  // 123456789 ns; the odd nanoseconds would expose rounding to whole seconds.
  const timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("src").c_str(), times, 0), 0);
  // Not every file system takes user attributes, so the outcome only decides whether the copies
  // are checked for this one. Its value is one byte long, hence the 1 expected from getxattr.
  const bool has_xattr = ::setxattr(at("src").c_str(), "user.tavo", "v", 1, 0) == 0;

  for (const char* dst : {"new", "existing"}) {
    if (std::string(dst) == "existing") {
      // Longer than the source and with wider permissions: without truncation 699999 old bytes
      // would remain after the 300000 new ones, and 0666 has to give way to 0640.
      put(at(dst), std::string(999999, 'z'));
      ASSERT_EQ(::chmod(at(dst).c_str(), 0666), 0);
    }
    auto r = fs::copy(path_of(at("src")), path_of(at(dst)));
    ASSERT_TRUE(r.is_ok()) << dst << ": " << err_text(r);
    EXPECT_EQ(r.value(), body.size()) << dst;
    EXPECT_EQ(get(at(dst)), body) << dst;
    struct stat st;
    ASSERT_EQ(::stat(at(dst).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << dst;
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890) << dst;
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789) << dst;
    if (has_xattr) {
      char v[4] = {};
      EXPECT_EQ(::getxattr(at(dst).c_str(), "user.tavo", v, sizeof v), 1) << dst;
    }
  }
  EXPECT_EQ(fs::copy(path_of(at("src")), path_of(at("nodir/x"))).error().kind(),
            io::ErrorKind::NotFound);
  put(at("empty"), "");
  EXPECT_EQ(fs::copy(path_of(at("empty")), path_of(at("empty2"))).value(), 0u);
  EXPECT_EQ(get(at("empty2")), "");
}

TEST_F(CopyTest, SourceMustBeAnExistingRegularFile) {
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0700), 0);
  auto r = fs::copy(path_of(at("dir")), path_of(at("out")));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(err_text(r), "the source path is not an existing regular file");
  // The refused copy must not leave an empty destination behind.
  EXPECT_FALSE(path_of(at("out")).exists());
  EXPECT_EQ(fs::copy(path_of(at("missing")), path_of(at("out"))).error().kind(),
            io::ErrorKind::NotFound);
}

TEST_F(CopyTest, OntoItselfOrAHardLinkOfItFailsAndKeepsTheSource) {
  put(at("src"), "precious");
  ASSERT_EQ(::link(at("src").c_str(), at("hard").c_str()), 0);
  ASSERT_EQ(::symlink("src", at("soft").c_str()), 0);
  // Four names for one file, so comparing path strings would not be enough to notice. Truncating
  // the destination before the check would already empty the source, which the read after each
  // attempt would show.
  for (const std::string& dst : {at("src"), at("hard"), at("soft"), dir_ + "/./src"}) {
    auto r = fs::copy(path_of(at("src")), path_of(dst));
    ASSERT_TRUE(r.is_err()) << dst;
    EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput) << dst;
    EXPECT_EQ(err_text(r), "the source and destination are the same file") << dst;
    EXPECT_EQ(get(at("src")), "precious") << dst;
  }
}

TEST_F(CopyTest, AFifoAsDestinationReceivesTheDataOnly) {
  const std::string body(200000, 'f');
  put(at("src"), body);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing blocks until a reader opens it, and 200000 bytes exceed the default
  // Linux pipe capacity of 65536, so the reader has to run alongside the copy. The join must come
  // before received is looked at.
  std::thread reader([&] { received = get(at("fifo")); });
  auto r = fs::copy(path_of(at("src")), path_of(at("fifo")));
  reader.join();
  ASSERT_TRUE(r.is_ok()) << err_text(r);
  EXPECT_EQ(r.value(), body.size());
  EXPECT_EQ(received, body);
  struct stat st;
  ASSERT_EQ(::stat(at("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u); // keeps its own permissions
}

// procfs files say they are empty; their bytes are copied all the same.
TEST_F(CopyTest, AFileWhoseSizeSaysNothing) {
  auto r = fs::copy(path_of("/proc/self/status"), path_of(at("status")));
  ASSERT_TRUE(r.is_ok()) << err_text(r);
  EXPECT_GT(r.value(), 0u);
  EXPECT_EQ(get(at("status")).rfind("Name:", 0), 0u);
}

TEST_F(CopyTest, DevNullAsDestination) {
  put(at("src"), "to nowhere");
  auto r = fs::copy(path_of(at("src")), path_of("/dev/null"));
  ASSERT_TRUE(r.is_ok()) << err_text(r);
  // The ten bytes of the text count as copied although the device discards them.
  EXPECT_EQ(r.value(), 10u);
}

} // namespace
