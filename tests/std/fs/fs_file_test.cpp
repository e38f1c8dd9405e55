// Opening files (the flag rules and their EINVAL cases), File's operations and Debug forms,
// Metadata against Python's os.stat, Permissions, and the whole-file operations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "std/fs/fs_test_support.hpp"

namespace {

using namespace tavo;
using namespace tavo::fs;
using tavo::fs::test::debug;
using tavo::fs::test::err_text;
using tavo::fs::test::path_of;

struct FlagCase {
  // In the order read, write, append, truncate, create, create_new, as the loop passes them to the
  // setters.
  bool r, w, a, t, c, cn;
  int custom;
  int expect; // -1 for EINVAL
};

TEST(OpenFlags, FollowTheAccessAndCreationRules) {
  // Expected in every successful row, so that an opened file is not inherited by a program started
  // with exec.
  const int X = O_CLOEXEC;
  // The rows fix these rules: append implies writing, with or without write; some access must be
  // chosen; create, truncate and create_new need write or append; truncate with append is refused.
  // create_new overrides create and truncate, giving O_CREAT | O_EXCL without O_TRUNC, and so
  // makes even append with truncate acceptable.
  const FlagCase cases[] = {
      {true, false, false, false, false, false, 0, X | O_RDONLY},
      {false, true, false, false, false, false, 0, X | O_WRONLY},
      {true, true, false, false, false, false, 0, X | O_RDWR},
      {false, false, true, false, false, false, 0, X | O_WRONLY | O_APPEND},
      {false, true, true, false, false, false, 0, X | O_WRONLY | O_APPEND},
      {true, false, true, false, false, false, 0, X | O_RDWR | O_APPEND},
      {true, true, true, false, false, false, 0, X | O_RDWR | O_APPEND},
      {false, false, false, false, false, false, 0, -1},
      {true, false, false, false, true, false, 0, -1},
      {true, false, false, true, false, false, 0, -1},
      {true, false, false, false, false, true, 0, -1},
      {false, false, true, true, false, false, 0, -1},
      {false, false, true, true, true, false, 0, -1},
      {false, false, true, true, false, true, 0, X | O_WRONLY | O_APPEND | O_CREAT | O_EXCL},
      {false, true, false, true, true, true, 0, X | O_WRONLY | O_CREAT | O_EXCL},
      {false, true, false, true, true, false, 0, X | O_WRONLY | O_CREAT | O_TRUNC},
      {false, true, false, false, true, false, 0, X | O_WRONLY | O_CREAT},
      {false, true, false, true, false, false, 0, X | O_WRONLY | O_TRUNC},
      {true, false, false, false, false, false, O_RDWR, X | O_RDONLY},
      {true, false, false, false, false, false, O_NOFOLLOW | O_WRONLY, X | O_NOFOLLOW},
  };
  for (const FlagCase& c : cases) {
    OpenOptions o;
    o.read(c.r).write(c.w).append(c.a).truncate(c.t).create(c.c).create_new(c.cn);
    // Custom flags cannot change the access mode, as their access bits are masked out: read with
    // O_RDWR stays O_RDONLY, and O_NOFOLLOW | O_WRONLY adds only O_NOFOLLOW.
    o.custom_flags(c.custom);
    auto f = o.open_flags();
    const std::string what = debug(o);
    if (c.expect == -1) {
      ASSERT_TRUE(f.is_err()) << what;
      EXPECT_EQ(f.error().raw_os_error(), EINVAL) << what;
      EXPECT_EQ(err_text(f), std::string(std::strerror(EINVAL)) + " (os error 22)");
      // No system call is made: opening even a path that cannot exist fails the same way.
      EXPECT_EQ(o.open("/nonexistent/x").error().raw_os_error(), EINVAL) << what;
    } else {
      ASSERT_TRUE(f.is_ok()) << what;
      EXPECT_EQ(f.value(), c.expect) << what;
    }
  }
}

TEST(OpenFlags, Debug) {
  // The mode prints in decimal: 0600 is 6 * 64 = 384.
  EXPECT_EQ(debug(OpenOptions().read(true).mode(0600).custom_flags(O_NOFOLLOW)),
            "OpenOptions(OpenOptions { read: true, write: false, append: false, truncate: false, "
            "create: false, create_new: false, custom_flags: " +
                std::to_string(O_NOFOLLOW) + ", mode: 384 })");
}

using FileTest = tavo::fs::test::Scratch;

TEST_F(FileTest, CreateNewRefusesAnExistingFileWhateverCreateAndTruncateSay) {
  put(at("a"), "keep");
  auto r =
      OpenOptions().write(true).create(true).truncate(true).create_new(true).open(path_of(at("a")));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().raw_os_error(), EEXIST);
  // An open that honoured truncate would have emptied the file; the exclusive creation fails first
  // and leaves it as it was.
  EXPECT_EQ(get(at("a")), "keep");
}

TEST_F(FileTest, ReadWriteSeekAndPositionalCalls) {
  auto f = OpenOptions().read(true).write(true).create(true).open(path_of(at("f")));
  ASSERT_TRUE(f.is_ok()) << err_text(f);
  File& file = f.value();
  ASSERT_TRUE(file.write_all(io::test::bytes("hello world")).is_ok());
  // A move by 0 only reports the position, here 11 after the 11 bytes written.
  EXPECT_EQ(file.seek(io::SeekFrom::Current(0)).value(), 11u);
  // 11 - 5 = 6, the offset of the w in world.
  EXPECT_EQ(file.seek(io::SeekFrom::End(-5)).value(), 6u);
  std::uint8_t buf[16] = {};
  EXPECT_EQ(file.read(std::span(buf, 5)).value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "world");
  // Overwrites the h at offset 0, so the positional read that follows finds Jello.
  EXPECT_EQ(file.write_at(io::test::bytes("J"), 0).value(), 1u);
  EXPECT_EQ(file.read_at(std::span(buf, 5), 0).value(), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "Jello");
  // Positional calls leave the position alone; a clone shares it.
  auto clone = file.try_clone();
  ASSERT_TRUE(clone.is_ok());
  // Both descriptors refer to one open file description, which holds the position: moving the
  // clone to 2 puts file at 2 as well.
  EXPECT_EQ(clone.value().seek(io::SeekFrom::Start(2)).value(), 2u);
  EXPECT_EQ(file.seek(io::SeekFrom::Current(0)).value(), 2u);
  EXPECT_NE(clone.value().as_raw_fd(), file.as_raw_fd());
  // Close-on-exec belongs to the single descriptor and a plain dup clears it, so the clone has to
  // be created with it set.
  EXPECT_EQ(::fcntl(clone.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_TRUE(file.flush().is_ok());
  EXPECT_TRUE(file.sync_all().is_ok());
  EXPECT_TRUE(file.sync_data().is_ok());
  // The position is 2, and 2 - 100 would lie before the start of the file.
  EXPECT_TRUE(file.seek(io::SeekFrom::Current(-100)).is_err());

  ASSERT_TRUE(file.set_len(3).is_ok());
  EXPECT_EQ(get(at("f")), "Jel");
  // Growing again fills with zero bytes and does not bring back the lo that was cut off. The
  // expected string is given its length of 5, as it would otherwise end at the first NUL.
  ASSERT_TRUE(file.set_len(5).is_ok());
  EXPECT_EQ(get(at("f")), std::string("Jel\0\0", 5));
  EXPECT_EQ(file.metadata().value().len(), 5u);

  ASSERT_TRUE(file.set_permissions(Permissions::from_mode(0640)).is_ok());
  struct stat st;
  ASSERT_EQ(::stat(at("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileTest, SetLenAboveTheSignedRangeFailsWithTheConversionError) {
  auto f = File::create(path_of(at("f")));
  ASSERT_TRUE(f.is_ok());
  // File lengths are signed 64-bit numbers for the system, with 2^63 - 1 as the largest. Both 2^63
  // and 2^64 - 1 are therefore refused while converting, with a fixed text instead of an OS error,
  // and the file keeps its length of 0.
  for (std::uint64_t size : {std::uint64_t(1) << 63, ~std::uint64_t(0)}) {
    auto r = f.value().set_len(size);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput);
    EXPECT_EQ(err_text(r), "out of range integral type conversion attempted");
  }
  EXPECT_EQ(f.value().metadata().value().len(), 0u);
}

TEST_F(FileTest, AppendWritesAtTheEnd) {
  put(at("log"), "one\n");
  // Append alone gives write access. The new descriptor starts at position 0, so without O_APPEND
  // the four bytes of the second line would replace those of the first.
  auto f = OpenOptions().append(true).open(path_of(at("log")));
  ASSERT_TRUE(f.is_ok());
  ASSERT_TRUE(f.value().write_all(io::test::bytes("two\n")).is_ok());
  EXPECT_EQ(get(at("log")), "one\ntwo\n");
}

TEST_F(FileTest, DebugShowsThePathAndTheAccessMode) {
  put(at("d"), "");
  struct Case {
    OpenOptions o;
    const char* access;
  } cases[] = {
      {OpenOptions().read(true), "read: true, write: false"},
      {OpenOptions().write(true), "read: false, write: true"},
      {OpenOptions().read(true).write(true), "read: true, write: true"},
  };
  for (const Case& c : cases) {
    auto f = c.o.open(path_of(at("d")));
    ASSERT_TRUE(f.is_ok());
    // The number differs from run to run, so the expected text is built from the file's own
    // descriptor.
    const int fd = f.value().as_raw_fd();
    EXPECT_EQ(debug(f.value()), "File { fd: " + std::to_string(fd) + ", path: \"" + at("d") +
                                    "\", " + c.access + " }");
  }
}

// Metadata against Python's os.stat / os.lstat, field by field.
TEST_F(FileTest, MetadataMatchesPythonsStat) {
  put(at("file"), std::string(5000, 'x'));
  ASSERT_EQ(::mkdir(at("dir").c_str(), 0750), 0);
  ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // Made before the first case, since a new link raises the link count and changes the status
  // change time of file. Both names then report the same inode and two links.
  ASSERT_EQ(::link(at("file").c_str(), at("hard").c_str()), 0);
  struct Case {
    std::string path;
    bool follow;
  } cases[] = {{at("file"), true}, {at("dir"), true},  {at("link"), true}, {at("link"), false},
               {at("fifo"), true}, {at("hard"), true}, {"/dev/null", true}};
  // link is taken both ways: followed, it shows the 5000 bytes of file; not followed, its own size
  // of 4, the length of the target text.
  for (const Case& c : cases) {
    // The second argument chooses between stat and lstat. The fields are printed in the order in
    // which got is put together below, so a field added here must be added there at the same
    // place.
    const std::string py =
        "python3 -c 'import os,sys; s=(os.stat if sys.argv[2]==\"1\" else os.lstat)(sys.argv[1]); "
        "print(s.st_dev, s.st_ino, s.st_mode, s.st_nlink, s.st_uid, s.st_gid, s.st_rdev, "
        "s.st_size, s.st_atime_ns, s.st_mtime_ns, s.st_ctime_ns, s.st_blksize, s.st_blocks)' " +
        c.path + " " + (c.follow ? "1" : "0");
    // Asking for metadata does not touch the access time, so even that field can be compared with
    // the library's later call.
    const std::string want = run(py);
    auto m = c.follow ? fs::metadata(path_of(c.path)) : fs::symlink_metadata(path_of(c.path));
    ASSERT_TRUE(m.is_ok()) << c.path;
    const Metadata& md = m.value();
    // Python gives each time as one count of nanoseconds, so seconds and remainder are joined: 1 s
    // and 5 ns become 1000000005. A signed 64-bit result is enough until the year 2262.
    auto ns = [](std::int64_t s, std::int64_t n) { return std::to_string(s * 1000000000 + n); };
    std::ostringstream got;
    got << md.dev() << ' ' << md.ino() << ' ' << md.mode() << ' ' << md.nlink() << ' ' << md.uid()
        << ' ' << md.gid() << ' ' << md.rdev() << ' ' << md.size() << ' '
        << ns(md.atime(), md.atime_nsec()) << ' ' << ns(md.mtime(), md.mtime_nsec()) << ' '
        << ns(md.ctime(), md.ctime_nsec()) << ' ' << md.blksize() << ' ' << md.blocks() << '\n';
    EXPECT_EQ(got.str(), want) << c.path << (c.follow ? "" : " (lstat)");
    EXPECT_EQ(md.len(), md.size());
    EXPECT_EQ(md.permissions().mode(), md.mode());
    auto mt = md.modified();
    ASSERT_TRUE(mt.is_ok());
    EXPECT_EQ(mt.value().as_timespec().tv_sec, md.mtime());
    EXPECT_EQ(mt.value().as_timespec().tv_nsec, md.mtime_nsec());
    EXPECT_EQ(md.accessed().value().as_timespec().tv_nsec, md.atime_nsec());
  }
  EXPECT_TRUE(fs::metadata(path_of(at("file"))).value().is_file());
  EXPECT_TRUE(fs::metadata(path_of(at("dir"))).value().is_dir());
  EXPECT_TRUE(fs::metadata(path_of(at("fifo"))).value().file_type().is_fifo());
  EXPECT_TRUE(fs::metadata(path_of("/dev/null")).value().file_type().is_char_device());
  EXPECT_TRUE(fs::symlink_metadata(path_of(at("link"))).value().is_symlink());
  EXPECT_EQ(fs::metadata(path_of(at("missing"))).error().kind(), io::ErrorKind::NotFound);
}

// Birth time, against coreutils' stat (%W is 0 where the file system keeps none).
TEST_F(FileTest, CreatedIsTheBirthTimeOrAFixedError) {
  put(at("born"), "");
  const long long want = std::atoll(run("stat -c %W " + at("born")).c_str());
  auto m = fs::metadata(path_of(at("born")));
  ASSERT_TRUE(m.is_ok());
  auto c = m.value().created();
  // Both branches are valid results, depending on the file system under the scratch directory.
  // Without a birth time, created() gives an error of the library's own, and the Debug form prints
  // that error in the field's place instead of failing.
  if (want == 0) {
    ASSERT_TRUE(c.is_err());
    EXPECT_EQ(c.error().kind(), io::ErrorKind::Other);
    EXPECT_EQ(err_text(c), "creation time is not available on this file system");
    EXPECT_NE(debug(m.value()).find("created: Err(Custom { kind: Other, error: \"creation time"),
              std::string::npos);
  } else {
    ASSERT_TRUE(c.is_ok());
    EXPECT_EQ(c.value().as_timespec().tv_sec, want);
    EXPECT_EQ(m.value().st_birthtime(), want);
  }
}

TEST_F(FileTest, MetadataDebug) {
  put(at("m"), "abc");
  // Fixes the permission bits whatever the umask was, since the mode appears in the expected text.
  ASSERT_EQ(::chmod(at("m").c_str(), 0644), 0);
  auto m = fs::metadata(path_of(at("m")));
  ASSERT_TRUE(m.is_ok());
  const std::string d = debug(m.value());
  // This time changes with every run, so its own Debug text is inserted into the expected one.
  const std::string mtime = debug(m.value().modified().value());
  // 33188 is octal 0100644: 32768 for a regular file plus 420 for 0644. Only the beginning is
  // compared, up to the access time, whose value is not known in advance; rfind from position 0
  // can match nowhere but at the start.
  EXPECT_EQ(d.rfind("Metadata { file_type: FileType(FileType { mode: 33188 }), is_dir: false, "
                    "is_file: true, permissions: Permissions(FilePermissions { mode: 33188 }), "
                    "modified: Ok(" +
                        mtime + "), accessed: Ok(",
                    0),
            0u)
      << d;
}

TEST(Permissions, ReadonlyAndItsSetter) {
  struct Case {
    std::uint32_t mode;
    bool readonly;
    std::uint32_t after_set_false, after_set_true;
  } cases[] = {
      {0444, true, 0666, 0444},
      {0644, false, 0666, 0444},
      {0200, false, 0222, 0},
      {0100755, false, 0100777, 0100555},
  };
  // readonly means that none of the three write bits is set, so 0200 is not read-only. Clearing it
  // sets all three, not just the owner's: 0444 becomes 0666. The file type bits of 0100755 stay in
  // both directions.
  for (const Case& c : cases) {
    Permissions p = Permissions::from_mode(c.mode);
    EXPECT_EQ(p.readonly(), c.readonly) << c.mode;
    p.set_readonly(false);
    EXPECT_EQ(p.mode(), c.after_set_false) << c.mode;
    // Works on the mode left by the call above, so the original bits do not come back: 0644 goes
    // to 0666 and then to 0444, and 0200 goes to 0222 and then to 0.
    p.set_readonly(true);
    EXPECT_EQ(p.mode(), c.after_set_true) << c.mode;
  }
  // Decimal again: 0644 is 420, and 0040755 is 16384 + 493 = 16877.
  EXPECT_EQ(debug(Permissions::from_mode(0644)), "Permissions(FilePermissions { mode: 420 })");
  EXPECT_EQ(debug(FileType(0040755)), "FileType(FileType { mode: 16877 })");
}

TEST(FileTypes, TypeBits) {
  struct Case {
    std::uint16_t mode;
    const char* which;
  } cases[] = {{0040000, "dir"},  {0100000, "file"}, {0120000, "symlink"}, {0060000, "block"},
               {0020000, "char"}, {0010000, "fifo"}, {0140000, "socket"}};
  for (const Case& c : cases) {
    // Permission bits are added to show that they do not disturb the type. The types are values of
    // one field and not separate flags: 0140000 for a socket contains the bits of both 0100000 and
    // 0040000, so testing single bits would also call it a file and a directory.
    const FileType t(std::uint16_t(c.mode | 0755));
    const std::string got = t.is_dir()            ? "dir"
                            : t.is_file()         ? "file"
                            : t.is_symlink()      ? "symlink"
                            : t.is_block_device() ? "block"
                            : t.is_char_device()  ? "char"
                            : t.is_fifo()         ? "fifo"
                            : t.is_socket()       ? "socket"
                                                  : "none";
    EXPECT_EQ(got, c.which);
    // The sum counts the queries that answer true. The chain above stops at its first match and
    // would not notice a second one.
    EXPECT_EQ(int(t.is_dir()) + t.is_file() + t.is_symlink() + t.is_block_device() +
                  t.is_char_device() + t.is_fifo() + t.is_socket(),
              1);
  }
}

TEST_F(FileTest, WholeFileOperations) {
  ASSERT_TRUE(fs::write(path_of(at("w")), Str("first")).is_ok());
  // Shorter than the first text, so a write without truncation would leave 2ndst.
  ASSERT_TRUE(fs::write(path_of(at("w")), Str("2nd")).is_ok());
  EXPECT_EQ(get(at("w")), "2nd");
  auto bytes = fs::read(path_of(at("w")));
  ASSERT_TRUE(bytes.is_ok());
  EXPECT_EQ(io::test::str(bytes.value()), "2nd");
  // Sized once: the file's length plus one.
  EXPECT_EQ(bytes.value().capacity(), 4u);
  auto text = fs::read_to_string(path_of(at("w")));
  ASSERT_TRUE(text.is_ok());
  EXPECT_EQ(std::string(text.value().as_str().view()), "2nd");

  put(at("bad"), "ok\xff");
  // The byte 0xff does not occur in UTF-8, so the reading works and the check of the text fails.
  // The error has a kind of its own, unlike the missing file below.
  auto bad = fs::read_to_string(path_of(at("bad")));
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.error().kind(), io::ErrorKind::InvalidData);
  EXPECT_EQ(err_text(bad), "stream did not contain valid UTF-8");
  EXPECT_EQ(fs::read(path_of(at("none"))).error().kind(), io::ErrorKind::NotFound);
  // A file whose size says nothing (procfs) is still read to its end.
  auto proc = fs::read_to_string(path_of("/proc/self/stat"));
  ASSERT_TRUE(proc.is_ok());
  EXPECT_GT(proc.value().len(), 10u);

  String s;
  auto f = File::open(path_of(at("w")));
  ASSERT_TRUE(f.is_ok());
  // Returns the number of bytes added to the string, not its text.
  EXPECT_EQ(f.value().read_to_string(s).value(), 3u);
}

// Every operation that takes a path refuses one with a NUL byte, with the same error.
TEST_F(FileTest, PathsWithANulByteAreRefused) {
  // The length is given because the literal would otherwise end at its NUL. Cut there, the path
  // would name a plain file a in the scratch directory, which the last check of this test looks
  // for.
  const std::string nul = at("a") + std::string("\0b", 2);
  const Path p = path_of(nul);
  const std::string ok_name = at("x");
  const Path ok = path_of(ok_name);
  // The calls run from top to bottom while the list is being built. The last row has 1000
  // characters before its NUL, so the refusal must not depend on the path being short.
  std::vector<std::pair<const char*, std::string>> got = {
      {"open", err_text(File::open(p))},
      {"create", err_text(File::create(p))},
      {"metadata", err_text(fs::metadata(p))},
      {"symlink_metadata", err_text(fs::symlink_metadata(p))},
      {"read_dir", err_text(fs::read_dir(p))},
      {"create_dir", err_text(fs::create_dir(p))},
      {"create_dir_all", err_text(fs::create_dir_all(p))},
      {"remove_dir", err_text(fs::remove_dir(p))},
      {"remove_dir_all", err_text(fs::remove_dir_all(p))},
      {"remove_file", err_text(fs::remove_file(p))},
      {"rename from", err_text(fs::rename(p, ok))},
      {"rename to", err_text(fs::rename(ok, p))},
      {"hard_link", err_text(fs::hard_link(ok, p))},
      {"soft_link", err_text(fs::soft_link(p, ok))},
      {"read_link", err_text(fs::read_link(p))},
      {"canonicalize", err_text(fs::canonicalize(p))},
      {"set_permissions", err_text(fs::set_permissions(p, Permissions::from_mode(0600)))},
      {"copy from", err_text(fs::copy(p, ok))},
      {"read", err_text(fs::read(p))},
      {"read_to_string", err_text(fs::read_to_string(p))},
      {"write", err_text(fs::write(p, Str("x")))},
      {"long path", err_text(fs::metadata(path_of(std::string(1000, 'a') + std::string("\0", 1))))},
  };
  for (auto& [what, text] : got) EXPECT_EQ(text, "data provided contains a nul byte") << what;
  // A copy to the bad path needs a source that exists; otherwise the missing source could be what
  // gets reported.
  put(at("src"), "data");
  EXPECT_EQ(err_text(fs::copy(path_of(at("src")), p)), "data provided contains a nul byte");
  // create or write would have made this file if either had cut the path at the NUL.
  EXPECT_EQ(get(at("a")), "<missing>");
}

TEST_F(FileTest, PathQueries) {
  put(at("f"), "");
  ASSERT_EQ(::mkdir(at("d").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("d", at("l").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  struct Case {
    std::string name;
    bool exists, is_file, is_dir;
  } cases[] = {{"f", true, true, false},
               {"d", true, false, true},
               {"l", true, false, true},
               {"dangling", false, false, false},
               {"none", false, false, false}};
  // All three queries follow links: l counts as a directory because d is one, and dangling does
  // not exist although the link itself does. A missing target gives false, not an error.
  for (const Case& c : cases) {
    const std::string name = at(c.name);
    const Path p = path_of(name);
    EXPECT_EQ(p.exists(), c.exists) << c.name;
    EXPECT_EQ(p.is_file(), c.is_file) << c.name;
    EXPECT_EQ(p.is_dir(), c.is_dir) << c.name;
    EXPECT_EQ(PathBuf(p).exists(), c.exists) << c.name;
  }
  // Only the query that does not follow links sees the dangling link.
  EXPECT_TRUE(path_of(at("dangling")).symlink_metadata().value().is_symlink());
  // The target comes back as stored, relative and without the directory of the link.
  EXPECT_EQ(debug(path_of(at("l")).read_link().value()), "\"d\"");
  // Both sides are resolved, so the comparison holds even if the scratch directory is itself
  // reached through a link.
  EXPECT_EQ(path_of(at("l")).canonicalize().value(),
            PathBuf(path_of(at("d")).canonicalize().value()));
  EXPECT_TRUE(path_of(at("d")).read_dir().is_ok());
}

} // namespace
