// Walking a tree: walk_dir against find (with and without -L, with depth limits) and Python's
// os.walk, os.scandir and a sorted listing, on a tree with file and directory links, a dangling
// link, link loops, a FIFO and a directory nobody may read; the walk runs in a child as an
// unprivileged user (root reads everything), and so do the oracles. In-process: a directory
// removed mid-walk is one error and the walk goes on, skip_current_dir, roots that are files,
// links or missing, a deep chain walked without recursion and with few open descriptors, and
// the entries' accessors and the errors' texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tavo/fs/walk.hpp>
#include <tavo/process.hpp>

#include "std/io/io_support.hpp"

namespace tavo::fs {
namespace {

using io::test::debug;
using io::test::display;

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
std::string text(const Vec<std::uint8_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.len());
}
std::string str(Path p) {
  return std::string(p.as_os_str().view());
}

void must(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::abort();
  }
}

// A scratch tree readable (except "locked") by an unprivileged user.
struct Tree {
  std::string root;
  Tree() {
    char tmpl[] = "/tmp/tavo_walk_XXXXXX";
    must(mkdtemp(tmpl) != nullptr, "mkdtemp");
    root = tmpl;
    must(chmod(tmpl, 0755) == 0, "chmod");
    for (const char* d : {"a", "a/b", "c", "deep", "deep/1", "deep/1/2", "deep/1/2/3", "wide",
                          "locked", "B", "\xc3\xa9t\xc3\xa9"})
      must(mkdir((root + "/" + d).c_str(), 0755) == 0, d);
    for (const char* f :
         {"a/f", "a/b/g", "deep/1/2/3/leaf", "locked/x", "a0", "\xc3\xa9t\xc3\xa9/z"})
      file(f);
    for (int i = 0; i < 300; ++i) file("wide/n" + std::to_string(i * 7919 % 1000));
    link("../..", "a/b/up"); // back to the root: a loop when followed
    link("../a", "c/toa");   // another way into a: no loop
    link(".", "c/self");     // to its own directory: a loop
    link("nowhere", "dangle");
    link("a/f", "flink");
    must(mkfifo((root + "/pipe").c_str(), 0644) == 0, "mkfifo");
    must(chmod((root + "/locked").c_str(), 0) == 0, "chmod locked");
  }
  ~Tree() {
    chmod((root + "/locked").c_str(), 0755);
    (void)remove_dir_all(Path(root.c_str()));
  }
  void file(const std::string& rel) {
    std::FILE* f = std::fopen((root + "/" + rel).c_str(), "w");
    must(f != nullptr, rel.c_str());
    std::fclose(f);
  }
  void link(const char* target, const char* rel) {
    must(::symlink(target, (root + "/" + rel).c_str()) == 0, rel);
  }
};

// Runs a command as an unprivileged user when this process is root, in the C locale.
process::Output run_unprivileged(process::Command& c) {
  c.env("LC_ALL", "C").env("ASAN_OPTIONS", "detect_leaks=0");
  if (geteuid() == 0) c.uid(65534).gid(65534);
  return c.output().unwrap();
}

std::string prog() {
  return std::string(TAVO_TEST_PROGRAMS_DIR) + "/prog_walk_dir";
}
std::string oracle() {
  std::string script = __FILE__;
  return script.substr(0, script.rfind('/')) + "/walk_oracle.py";
}

struct Walked {
  std::vector<std::string> entries; // "depth TAB type TAB path", in walk order
  std::set<std::string> errors;     // paths
  std::set<std::string> loops;      // paths
};
Walked parse(const std::string& out) {
  Walked w;
  for (const auto& l : lines_of(out)) {
    if (l.rfind("error\t", 0) == 0)
      w.errors.insert(l.substr(6));
    else if (l.rfind("loop\t", 0) == 0)
      w.loops.insert(l.substr(5, l.find('\t', 5) - 5));
    else
      w.entries.push_back(l);
  }
  return w;
}
Walked walk_in_child(const Tree& t, const std::vector<const char*>& opts) {
  process::Command c(prog().c_str());
  c.arg(t.root.c_str());
  for (auto o : opts) c.arg(o);
  auto o = run_unprivileged(c);
  EXPECT_TRUE(o.status.success()) << display(o.status) << text(o.std_err);
  return parse(text(o.std_out));
}

// find's listing in the same form; its complaints give the error and loop paths.
Walked find(const Tree& t, const std::vector<const char*>& opts) {
  process::Command c("find");
  bool follow = false;
  std::vector<const char*> tests;
  for (auto o : opts) {
    if (std::string(o) == "follow") follow = true;
    if (std::string(o).rfind("max=", 0) == 0) tests.insert(tests.end(), {"-maxdepth", o + 4});
    if (std::string(o).rfind("min=", 0) == 0) tests.insert(tests.end(), {"-mindepth", o + 4});
  }
  if (follow) c.arg("-L");
  c.arg(t.root.c_str());
  for (auto a : tests) c.arg(a);
  c.args({"-printf", "%d\\t%y\\t%p\\n"});
  auto o = run_unprivileged(c);
  Walked w = parse(text(o.std_out));
  for (const auto& l : lines_of(text(o.std_err))) {
    // find: '<path>': Permission denied
    // find: File system loop detected; '<path>' is part of the same file system loop as '<a>'.
    const auto q1 = l.find('\''), q2 = l.find('\'', q1 + 1);
    EXPECT_NE(q2, std::string::npos) << l;
    if (q2 == std::string::npos) continue;
    const std::string path = l.substr(q1 + 1, q2 - q1 - 1);
    if (l.find("loop") != std::string::npos)
      w.loops.insert(path);
    else
      w.errors.insert(path);
  }
  return w;
}

std::multiset<std::string> as_set(const std::vector<std::string>& v) {
  return {v.begin(), v.end()};
}

TEST(WalkDir, AgreesWithFind) {
  Tree t;
  const std::vector<std::vector<const char*>> cases = {
      {},        {"sorted"},         {"follow"},          {"follow", "sorted"},
      {"max=1"}, {"min=2", "max=3"}, {"follow", "min=3"}, {"max=0"},
  };
  for (const auto& opts : cases) {
    std::string name;
    for (auto o : opts) name += std::string(o) + " ";
    SCOPED_TRACE("options: " + name);
    const Walked ours = walk_in_child(t, opts);
    const Walked theirs = find(t, opts);
    EXPECT_EQ(as_set(ours.entries), as_set(theirs.entries));
    EXPECT_EQ(ours.errors, theirs.errors);
    EXPECT_EQ(ours.loops, theirs.loops);
    EXPECT_FALSE(ours.entries.empty());
  }
  // The tree has what it is meant to test.
  const Walked followed = walk_in_child(t, {"follow"});
  EXPECT_EQ(followed.loops, (std::set<std::string>{t.root + "/a/b/up", t.root + "/c/self",
                                                   t.root + "/c/toa/b/up"}));
  EXPECT_EQ(followed.errors, std::set<std::string>{t.root + "/locked"});
}

TEST(WalkDir, AgreesWithPython) {
  Tree t;
  // os.walk names every entry once and calls onerror for the directory it cannot list.
  {
    process::Command c("python3");
    c.args({oracle().c_str(), "oswalk", t.root.c_str()});
    auto o = run_unprivileged(c);
    ASSERT_TRUE(o.status.success()) << text(o.std_err);
    std::multiset<std::string> entries;
    std::set<std::string> errors;
    for (const auto& l : lines_of(text(o.std_out))) {
      if (l.rfind("entry\t", 0) == 0) entries.insert(l.substr(6));
      if (l.rfind("error\t", 0) == 0) errors.insert(l.substr(6));
    }
    const Walked ours = walk_in_child(t, {});
    std::multiset<std::string> paths;
    for (const auto& e : ours.entries) paths.insert(e.substr(e.find('\t', e.find('\t') + 1) + 1));
    EXPECT_EQ(paths, entries);
    EXPECT_EQ(ours.errors, errors);
  }
  // In directory order, each directory's entries come in os.scandir's (readdir's) order, and
  // each directory's contents follow it before anything else (depth first, parent first).
  {
    process::Command c("python3");
    c.args({oracle().c_str(), "scandir", t.root.c_str()});
    auto o = run_unprivileged(c);
    ASSERT_TRUE(o.status.success()) << text(o.std_err);
    std::map<std::string, std::string> order;
    for (const auto& l : lines_of(text(o.std_out))) {
      const auto tab = l.find('\t', 4);
      order[l.substr(4, tab - 4)] = l.substr(tab + 1);
    }
    const Walked ours = walk_in_child(t, {});
    std::map<std::string, std::string> seen;
    std::vector<std::string> open_dirs; // the path from the root to the last entry
    for (const auto& e : ours.entries) {
      const auto t1 = e.find('\t'), t2 = e.find('\t', t1 + 1);
      const usize depth = std::stoul(e.substr(0, t1));
      const std::string path = e.substr(t2 + 1);
      ASSERT_LE(depth, open_dirs.size()) << path;
      open_dirs.resize(depth);
      if (depth > 0) {
        const std::string& parent = open_dirs.back();
        ASSERT_EQ(path.substr(0, parent.size() + 1), parent + "/") << path;
        std::string& names = seen[parent];
        if (!names.empty()) names += "/";
        names += path.substr(parent.size() + 1);
      }
      if (e[t1 + 1] == 'd') {
        open_dirs.push_back(path);
        seen[path]; // an empty directory lists nothing
      }
    }
    seen.erase(t.root + "/locked"); // listed by neither
    EXPECT_EQ(seen, order);
  }
  // Sorted, the whole sequence (errors in place) is a depth-first listing sorted by bytes.
  {
    process::Command c("python3");
    c.args({oracle().c_str(), "sorted", t.root.c_str()});
    auto o = run_unprivileged(c);
    ASSERT_TRUE(o.status.success()) << text(o.std_err);
    process::Command w(prog().c_str());
    w.args({t.root.c_str(), "sorted"});
    auto ours = run_unprivileged(w);
    EXPECT_EQ(text(ours.std_out), text(o.std_out));
  }
}

// A tree made in-process (root's privileges do not matter here).
struct Small {
  std::string root;
  explicit Small(const std::vector<std::string>& dirs, const std::vector<std::string>& files) {
    char tmpl[] = "/tmp/tavo_walk_small_XXXXXX";
    must(mkdtemp(tmpl) != nullptr, "mkdtemp");
    root = tmpl;
    for (const auto& d : dirs) must(mkdir((root + "/" + d).c_str(), 0755) == 0, d.c_str());
    for (const auto& f : files) {
      std::FILE* fp = std::fopen((root + "/" + f).c_str(), "w");
      must(fp != nullptr, f.c_str());
      std::fclose(fp);
    }
  }
  ~Small() { (void)remove_dir_all(Path(root.c_str())); }
  std::string at(const std::string& rel) const { return root + "/" + rel; }
};

TEST(WalkDir, ADirectoryRemovedMidWalkIsOneErrorAndTheWalkGoesOn) {
  Small s({"a", "doomed", "doomed/inner", "z"}, {"a/f", "doomed/g", "z/h"});
  std::vector<std::string> seen;
  WalkDir w = walk_dir(Path(s.root.c_str())).sort_by_file_name();
  for (const auto& r : w) {
    if (r.is_err()) {
      const WalkError& e = r.error_unchecked();
      seen.push_back("error " + str(e.path()));
      ASSERT_NE(e.io_error(), nullptr);
      EXPECT_EQ(e.io_error()->kind(), io::ErrorKind::NotFound);
      EXPECT_EQ(e.depth(), 1u);
      EXPECT_EQ(e.loop_ancestor(), std::nullopt);
      EXPECT_EQ(display(e), "IO error for operation on " + s.at("doomed") +
                                ": No such file or directory (os error 2)");
      continue;
    }
    seen.push_back(str(r->path()));
    if (r->file_name() == ffi::OsStr("doomed")) {
      ASSERT_TRUE(remove_dir_all(r->path()).is_ok());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{s.root, s.at("a"), s.at("a/f"), s.at("doomed"),
                                            "error " + s.at("doomed"), s.at("z"), s.at("z/h")}));
}

TEST(WalkDir, SkipCurrentDir) {
  Small s({"a", "a/sub", "b", "c"}, {"a/1", "a/sub/2", "b/3", "b/4", "c/5"});
  std::vector<std::string> seen;
  WalkDir w = walk_dir(Path(s.root.c_str())).sort_by_file_name();
  while (auto r = w.next()) {
    ASSERT_TRUE(r->is_ok());
    const WalkEntry& e = r->value();
    seen.push_back(str(e.path()));
    // A directory: its contents are skipped. A file: the rest of its directory is.
    if (e.file_name() == ffi::OsStr("a") || e.file_name() == ffi::OsStr("3")) w.skip_current_dir();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{s.root, s.at("a"), s.at("b"), s.at("b/3"), s.at("c"),
                                            s.at("c/5")}));
}

TEST(WalkDir, RootsAndEntries) {
  Small s({"d"}, {"d/file", "plain"});
  ASSERT_EQ(::symlink("d", s.at("ld").c_str()), 0);
  struct Case {
    std::string root;
    bool follow;
    std::vector<std::string> expected; // "depth type path"
  };
  const Case cases[] = {
      {s.at("plain"), false, {"0 f " + s.at("plain")}},
      {s.at("ld"), false, {"0 l " + s.at("ld")}},
      {s.at("ld"), true, {"0 d " + s.at("ld"), "1 f " + s.at("ld/file")}},
      {s.at("d/"), false, {"0 d " + s.at("d/"), "1 f " + s.at("d/file")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    std::vector<std::string> seen;
    for (const auto& r : walk_dir(Path(c.root.c_str())).follow_links(c.follow)) {
      ASSERT_TRUE(r.is_ok()) << display(r.error_unchecked());
      const auto t = r->file_type();
      seen.push_back(std::to_string(r->depth()) +
                     (t.is_dir()    ? " d "
                      : t.is_file() ? " f "
                                    : " l ") +
                     str(r->path()));
    }
    EXPECT_EQ(seen, c.expected);
  }
  // A missing root is one error, and the end.
  WalkDir missing = walk_dir(Path(s.at("none").c_str()));
  auto first = missing.next();
  ASSERT_TRUE(first && first->is_err());
  EXPECT_EQ(first->error_unchecked().io_error()->kind(), io::ErrorKind::NotFound);
  EXPECT_EQ(first->error_unchecked().depth(), 0u);
  EXPECT_FALSE(missing.next().has_value());
  EXPECT_FALSE(missing.next().has_value());
  // Accessors against lstat and stat.
  for (bool follow : {false, true}) {
    for (const auto& r : walk_dir(Path(s.root.c_str())).follow_links(follow).min_depth(1)) {
      ASSERT_TRUE(r.is_ok());
      const WalkEntry& e = *r;
      struct stat lst;
      ASSERT_EQ(lstat(str(e.path()).c_str(), &lst), 0);
      EXPECT_EQ(e.ino(), lst.st_ino);
      EXPECT_EQ(e.path_is_symlink(), S_ISLNK(lst.st_mode));
      const std::string path = str(e.path());
      EXPECT_EQ(std::string(e.file_name().view()), path.substr(path.rfind('/') + 1));
      auto m = e.metadata().unwrap();
      EXPECT_EQ(m.file_type(), e.file_type()) << path;
      EXPECT_EQ(m.is_symlink(), e.path_is_symlink() && !follow) << path;
      EXPECT_EQ(debug(e), "WalkEntry(\"" + path + "\")");
    }
  }
  EXPECT_EQ(debug(walk_dir(Path("x/y"))), "WalkDir(\"x/y\")");
}

usize open_descriptors() {
  usize n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

// A chain 600 directories deep: walked iteratively (a recursion of this depth would not fail,
// so this checks the bound on open streams, which a recursive walk over open directories
// exceeds), in order, and with loops reported along the followed path.
TEST(WalkDir, DeepChainsKeepFewDescriptorsOpen) {
  Small s({}, {});
  std::string p = s.root;
  constexpr usize DEPTH = 600;
  for (usize i = 0; i < DEPTH; ++i) {
    p += "/d";
    must(mkdir(p.c_str(), 0755) == 0, "mkdir");
  }
  must(::symlink("../../..", (p + "/up").c_str()) == 0, "symlink");
  for (bool sorted : {false, true}) {
    const usize before = open_descriptors();
    usize most = 0, count = 0, deepest = 0, loops = 0;
    for (const auto& r :
         walk_dir(Path(s.root.c_str())).sort_by_file_name(sorted).follow_links(true)) {
      if (r.is_err()) {
        ++loops;
        EXPECT_EQ(str(r.error_unchecked().loop_ancestor().value()), p.substr(0, p.size() - 6));
        continue;
      }
      ++count;
      EXPECT_EQ(r->depth(), count - 1);
      deepest = std::max(deepest, r->depth());
      if (count % 50 == 0) most = std::max(most, open_descriptors() - before);
    }
    EXPECT_EQ(count, DEPTH + 1);
    EXPECT_EQ(deepest, DEPTH);
    EXPECT_EQ(loops, 1u);
    EXPECT_LE(most, 40u);
    EXPECT_EQ(open_descriptors(), before);
  }
}

} // namespace
} // namespace tavo::fs
