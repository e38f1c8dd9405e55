// Listings against Python's os.scandir, entries that outlive their listing, DirBuilder and
// create_dir_all, remove_dir_all (with a directory swapped for a link in the middle of the walk),
// links and canonical paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "std/fs/fs_test_support.hpp"
#include "std/seams.hpp"

namespace {

using namespace tavo;
using namespace tavo::fs;
using tavo::fs::test::debug;
using tavo::fs::test::err_text;
using tavo::fs::test::path_of;

using DirTest = tavo::fs::test::Scratch;

// Gives the letter that the Python script in the listing test prints for the same entry, so the
// two outputs can be compared as text. Block and character devices end at the question mark on
// both sides.
std::string kind_of(const FileType& t) {
  return t.is_dir()       ? "d"
         : t.is_symlink() ? "l"
         : t.is_file()    ? "f"
         : t.is_fifo()    ? "p"
         : t.is_socket()  ? "s"
                          : "?";
}

TEST_F(DirTest, ListingMatchesPythonsScandir) {
  put(at("file"), "x");
  ASSERT_EQ(::mkdir(at("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("sub", at("link").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  put(at(".hidden"), "");
  // A space and a byte that is not valid UTF-8: names have to come through as raw bytes, which is
  // why both sides print them in hex.
  put(at("with space \xff"), "");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = at("sock");
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // Binding creates the socket's file, and closing the descriptor does not remove it, so the
  // listing still finds it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);

  // Prints the hex name, inode number and kind of each entry, sorted by name. fsencode makes
  // scandir return names as bytes, which keeps the \xff and sorts by byte value. is_dir and
  // is_file follow links by default, so the link test has to come first: otherwise the link to sub
  // would print d.
  const std::string py =
      "python3 -c 'import os,sys,stat\n"
      "for e in sorted(os.scandir(os.fsencode(sys.argv[1])), key=lambda e: e.name):\n"
      "  m=e.stat(follow_symlinks=False).st_mode\n"
      "  k=\"l\" if e.is_symlink() else \"d\" if e.is_dir() else \"f\" if e.is_file() else "
      "\"p\" if stat.S_ISFIFO(m) else \"s\" if stat.S_ISSOCK(m) else \"?\"\n"
      "  print(e.name.hex(), e.inode(), k)' " +
      dir_;
  const std::string want = run(py);

  auto rd = fs::read_dir(path_of(dir_));
  ASSERT_TRUE(rd.is_ok()) << err_text(rd);
  std::vector<DirEntry> entries;
  for (auto& e : rd.value()) {
    ASSERT_TRUE(e.is_ok());
    entries.push_back(std::move(e).value());
  }
  // The loop has already used up the listing; asking once more must still give nothing.
  EXPECT_TRUE(!rd.value().next().has_value());
  // The system returns entries in no fixed order, so they are sorted by the key the script uses.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name() < b.name(); });
  std::ostringstream got;
  for (const DirEntry& e : entries) {
    static const char* hex = "0123456789abcdef";
    // The high and then the low four bits give two lower-case digits per byte, as Python's hex()
    // does: a dot becomes 2e and the last byte of the odd name ff.
    for (std::uint8_t b : e.name().as_bytes()) got << hex[b >> 4] << hex[b & 15];
    auto t = e.file_type();
    ASSERT_TRUE(t.is_ok());
    got << ' ' << e.ino() << ' ' << kind_of(t.value()) << '\n';
    // The type from the listing agrees with lstat of the entry's path.
    EXPECT_EQ(kind_of(e.metadata().value().file_type()), kind_of(t.value()));
    EXPECT_EQ(e.path(), path_of(dir_).join(Path(e.name())));
    EXPECT_EQ(e.file_name().as_os_str(), e.name());
  }
  EXPECT_EQ(got.str(), want);
}

TEST_F(DirTest, EntriesKeepTheStreamAndRootAliveAfterTheListingIsGone) {
  put(at("only"), "");
  // Declared outside the block so that it outlasts rd, which is destroyed at the closing brace.
  std::optional<DirEntry> kept;
  {
    auto rd = fs::read_dir(path_of(dir_));
    ASSERT_TRUE(rd.is_ok());
    EXPECT_EQ(debug(rd.value()), "ReadDir(\"" + dir_ + "\")");
    auto first = rd.value().next();
    ASSERT_TRUE(first.has_value() && first->is_ok());
    kept.emplace(std::move(*first).value());
  }
  // By now the listing is gone, so the entry itself has to keep what these two calls need: the
  // root for its full path, and the means for metadata() to reach the file.
  EXPECT_EQ(debug(*kept), "DirEntry(\"" + at("only") + "\")");
  EXPECT_TRUE(kept->metadata().value().is_file());
}

TEST_F(DirTest, EmptyAndMissingDirectories) {
  auto rd = fs::read_dir(path_of(dir_));
  ASSERT_TRUE(rd.is_ok());
  // The first call already gives nothing, so the . and .. entries that even an empty directory has
  // are left out. Going past the end again is no error either.
  EXPECT_FALSE(rd.value().next().has_value());
  EXPECT_FALSE(rd.value().next().has_value());
  EXPECT_EQ(fs::read_dir(path_of(at("missing"))).error().kind(), io::ErrorKind::NotFound);
  put(at("file"), "");
  EXPECT_EQ(fs::read_dir(path_of(at("file"))).error().raw_os_error(), ENOTDIR);
}

TEST_F(DirTest, CreateDirAll) {
  put(at("file"), "");
  struct Case {
    std::string path;
    int err; // 0 for success
  } cases[] = {
      {"", 0},
      {dir_, 0},
      {at("a/b/c"), 0},
      {at("a/b/c"), 0},
      {at("a/./b/../b/d/"), 0},
      {at("file/sub"), ENOTDIR},
      {at("file/sub/deeper"), ENOTDIR},
  };
  // The cases run in order and build on each other: a/b/c is requested twice, the second time when
  // it exists, and a/./b/../b/d/ passes through the a/b made before. An empty path succeeds but
  // names no directory, so it skips the is_dir check.
  for (const Case& c : cases) {
    auto r = fs::create_dir_all(path_of(c.path));
    if (c.err == 0) {
      EXPECT_TRUE(r.is_ok()) << c.path << ": " << err_text(r);
      if (!c.path.empty()) {
        EXPECT_TRUE(path_of(c.path).is_dir()) << c.path;
      }
    } else {
      ASSERT_TRUE(r.is_err()) << c.path;
      EXPECT_EQ(r.error().raw_os_error(), c.err) << c.path;
    }
  }
  // Plain create_dir is stricter than the recursive form: an existing directory is an error, and
  // the missing parent x is not made.
  EXPECT_EQ(fs::create_dir(path_of(at("a"))).error().kind(), io::ErrorKind::AlreadyExists);
  EXPECT_EQ(fs::create_dir(path_of(at("x/y"))).error().kind(), io::ErrorKind::NotFound);
}

TEST_F(DirTest, DirBuilder) {
  // The umask belongs to the whole process and clears bits from requested modes; at 0 they arrive
  // unchanged. It is put back before the first assertion, because a failing ASSERT returns from
  // the test and would leave it at 0.
  const mode_t old = ::umask(0);
  auto r1 = DirBuilder().mode(0750).create(path_of(at("one")));
  auto r2 = DirBuilder().recursive(true).mode(0700).create(path_of(at("two/three")));
  auto r3 = DirBuilder().create(path_of(at("four/five")));
  ::umask(old);
  ASSERT_TRUE(r1.is_ok());
  ASSERT_TRUE(r2.is_ok());
  EXPECT_EQ(r3.error().kind(), io::ErrorKind::NotFound);
  EXPECT_EQ(fs::metadata(path_of(at("one"))).value().mode() & 07777, 0750u);
  // The parent made along the way gets the builder's mode too, not the default one.
  EXPECT_EQ(fs::metadata(path_of(at("two"))).value().mode() & 07777, 0700u);
  EXPECT_EQ(fs::metadata(path_of(at("two/three"))).value().mode() & 07777, 0700u);
  // Modes print in decimal: 511 is 0777, the default, and 448 is 0700.
  EXPECT_EQ(debug(DirBuilder()),
            "DirBuilder { inner: DirBuilder { mode: 511 }, recursive: false }");
  EXPECT_EQ(debug(DirBuilder().recursive(true).mode(0700)),
            "DirBuilder { inner: DirBuilder { mode: 448 }, recursive: true }");
}

TEST_F(DirTest, RemoveDirAllRemovesTheTreeButNoLinkTarget) {
  ASSERT_TRUE(fs::create_dir_all(path_of(at("tree/a/b/c"))).is_ok());
  ASSERT_TRUE(fs::create_dir_all(path_of(at("outside/keep"))).is_ok());
  put(at("outside/keep/canary"), "alive");
  put(at("tree/a/f"), "");
  put(at("tree/a/b/c/g"), "");
  ASSERT_EQ(::symlink(at("outside").c_str(), at("tree/a/to_outside").c_str()), 0);
  ASSERT_EQ(::symlink(at("outside/keep/canary").c_str(), at("tree/file_link").c_str()), 0);
  ASSERT_EQ(::mkfifo(at("tree/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(fs::remove_dir_all(path_of(at("tree"))).is_ok());
  // symlink_metadata does not follow links, so its failure shows that the name itself is gone,
  // whereas exists() is false for a dangling link as well.
  EXPECT_FALSE(path_of(at("tree")).symlink_metadata().is_ok());
  EXPECT_EQ(get(at("outside/keep/canary")), "alive");

  // A link to a directory: only the link goes.
  ASSERT_EQ(::symlink(at("outside").c_str(), at("dirlink").c_str()), 0);
  ASSERT_TRUE(fs::remove_dir_all(path_of(at("dirlink"))).is_ok());
  EXPECT_FALSE(path_of(at("dirlink")).symlink_metadata().is_ok());
  EXPECT_EQ(get(at("outside/keep/canary")), "alive");

  put(at("plain"), "");
  EXPECT_EQ(fs::remove_dir_all(path_of(at("plain"))).error().raw_os_error(), ENOTDIR);
  EXPECT_EQ(fs::remove_dir_all(path_of(at("missing"))).error().kind(), io::ErrorKind::NotFound);

  // A failure stops the walk and is reported.
  ASSERT_TRUE(fs::create_dir_all(path_of(at("locked/inner"))).is_ok());
  put(at("locked/inner/f"), "");
  // Deleting a name needs write permission on the directory that holds it, so 0500 on inner
  // protects f whatever the mode of f is.
  ASSERT_EQ(::chmod(at("locked/inner").c_str(), 0500), 0);
  // Root is not held back by permission bits, so for root this removal would not fail.
  if (::geteuid() != 0) {
    EXPECT_EQ(fs::remove_dir_all(path_of(at("locked"))).error().kind(),
              io::ErrorKind::PermissionDenied);
    EXPECT_TRUE(path_of(at("locked/inner/f")).exists());
  }
  // Without write permission on inner, an ordinary user could not delete the tree later.
  ASSERT_EQ(::chmod(at("locked/inner").c_str(), 0700), 0);
}

// The hook receives nothing but a path, so the test hands over its scratch directory here. It
// points into the fixture and is usable only while that test runs, which is why it is set before
// the hook is installed.
std::string* SWAP_BASE = nullptr;

// Just before the walk opens "victim", it is moved away and replaced by a link to the canary's
// directory, as an attacker with write access to the tree could do.
void swap_in_link(Path dir) {
  const std::string base = *SWAP_BASE;
  // Calls for other directories, such as tree itself, change nothing.
  if (dir != path_of(base + "/tree/victim")) return;
  ASSERT_EQ(::rename((base + "/tree/victim").c_str(), (base + "/moved").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/secret").c_str(), (base + "/tree/victim").c_str()), 0);
}

TEST_F(DirTest, RemoveDirAllNeverFollowsADirectorySwappedForALink) {
  ASSERT_TRUE(fs::create_dir_all(path_of(at("tree/victim"))).is_ok());
  ASSERT_TRUE(fs::create_dir_all(path_of(at("secret"))).is_ok());
  put(at("tree/victim/x"), "");
  put(at("secret/canary"), "alive");
  SWAP_BASE = &dir_;
  fs::detail::set_remove_dir_all_hook(swap_in_link);
  auto r = fs::remove_dir_all(path_of(at("tree")));
  // Removed before any assertion can end the test early; a hook left in place would run in later
  // removals with SWAP_BASE pointing into a destroyed fixture.
  fs::detail::set_remove_dir_all_hook(nullptr);
  // The swap is not an error for the caller. The link standing in victim's place is deleted as a
  // link, which lets tree itself go, while the contents of secret and moved stay.
  EXPECT_TRUE(r.is_ok()) << err_text(r);
  EXPECT_EQ(get(at("secret/canary")), "alive");
  EXPECT_TRUE(path_of(at("moved/x")).exists()); // the swapped-out directory was not touched either
  EXPECT_FALSE(path_of(at("tree")).symlink_metadata().is_ok());
}

TEST_F(DirTest, ReadLinkGrowsItsBufferForLongTargets) {
  // Lengths just below, at and above 256, and one beyond 512. readlink cuts a long target without
  // reporting it, so a completely filled buffer may hold only part of the text. The targets need
  // not exist for a link to be made.
  for (usize len : {1, 255, 256, 257, 600}) {
    const std::string target(len, 't');
    const std::string link = at("l" + std::to_string(len));
    ASSERT_TRUE(fs::soft_link(path_of(target), path_of(link)).is_ok());
    auto r = fs::read_link(path_of(link));
    ASSERT_TRUE(r.is_ok()) << len;
    EXPECT_EQ(r.value().len(), len);
    EXPECT_EQ(r.value(), path_of(target));
  }
  put(at("plain"), "");
  EXPECT_EQ(fs::read_link(path_of(at("plain"))).error().raw_os_error(), EINVAL);
}

TEST_F(DirTest, LinksRenameRemoveAndCanonicalize) {
  put(at("f"), "data");
  ASSERT_TRUE(fs::hard_link(path_of(at("f")), path_of(at("h"))).is_ok());
  EXPECT_EQ(fs::metadata(path_of(at("f"))).value().nlink(), 2u);
  EXPECT_EQ(fs::hard_link(path_of(at("f")), path_of(at("h"))).error().kind(),
            io::ErrorKind::AlreadyExists);
  ASSERT_TRUE(fs::rename(path_of(at("h")), path_of(at("r"))).is_ok());
  EXPECT_EQ(get(at("r")), "data");
  ASSERT_TRUE(fs::remove_file(path_of(at("r"))).is_ok());
  EXPECT_EQ(fs::remove_file(path_of(at("r"))).error().kind(), io::ErrorKind::NotFound);
  ASSERT_TRUE(fs::create_dir(path_of(at("d"))).is_ok());
  // Linux reports EISDIR for unlinking a directory, where POSIX names EPERM.
  EXPECT_EQ(fs::remove_file(path_of(at("d"))).error().raw_os_error(), EISDIR);
  ASSERT_TRUE(fs::remove_dir(path_of(at("d"))).is_ok());

  ASSERT_TRUE(fs::create_dir_all(path_of(at("x/y"))).is_ok());
  // The relative target is resolved from the directory that holds ly, not from the working
  // directory.
  ASSERT_TRUE(fs::soft_link(path_of("x/y"), path_of(at("ly"))).is_ok());
  // In ly/../y the link has to be followed before .. applies: ly leads to x/y, .. to x, and y to
  // x/y. Striking out ly/.. as text would leave y directly in the scratch directory, where there
  // is none.
  for (const char* rel : {"ly", "x/./y/../y", "ly/../y", "f"}) {
    const std::string want = run(
        "python3 -c 'import os,sys; print(os.path.realpath(sys.argv[1]), end=\"\")' " + at(rel));
    auto r = fs::canonicalize(path_of(at(rel)));
    ASSERT_TRUE(r.is_ok()) << rel;
    EXPECT_EQ(r.value(), path_of(want)) << rel;
  }
  EXPECT_EQ(fs::canonicalize(path_of(at("missing"))).error().kind(), io::ErrorKind::NotFound);

  ASSERT_TRUE(fs::set_permissions(path_of(at("f")), Permissions::from_mode(0604)).is_ok());
  EXPECT_EQ(fs::metadata(path_of(at("f"))).value().mode() & 07777, 0604u);
}

} // namespace
