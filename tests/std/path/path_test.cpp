// Paths: the component parser from both ends, every query and edit on the cases that matter, the
// Debug forms, and generated paths checked against Python's pathlib.PurePosixPath, with the
// known differences between the two applied as stated rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <tavo/path.hpp>

#include "std/io/io_support.hpp"

namespace tavo::path {
namespace {

using io::test::debug;
using io::test::display;

// Copies the viewed bytes into a std::string, so the result can outlive the path it came from and
// be compared with literals.
std::string s(OsStr o) {
  return std::string(o.view());
}
std::string opt(std::optional<OsStr> o) {
  return o ? s(*o) : "<none>";
}
std::string opt(std::optional<Path> p) {
  return p ? s(p->as_os_str()) : "<none>";
}
// The components as text: RootDir "/", CurDir ".", ParentDir "..", names.
std::vector<std::string> comps(Path p) {
  std::vector<std::string> out;
  for (const Component& c : p.components()) out.push_back(s(c.as_os_str()));
  return out;
}
// Collects from the back, where the last component comes first. Inserting at the front restores
// path order, so the result can be compared directly with that of comps.
std::vector<std::string> comps_back(Path p) {
  std::vector<std::string> out;
  Components c = p.components();
  while (auto x = c.next_back()) out.insert(out.begin(), s(x->as_os_str()));
  return out;
}
using V = std::vector<std::string>;

// The table fixes what the parser drops and what it keeps. Repeated separators vanish, and so does
// a "." anywhere but at the start of a relative path: "./a" keeps it, "/./a" does not. ".." is
// kept as it stands, so "a/../b" has three components and is not reduced to "b".
TEST(Components, FromBothEnds) {
  const struct {
    const char* path;
    V comps;
  } cases[] = {
      {"/a//b/./c/", {"/", "a", "b", "c"}},
      {"./a", {".", "a"}},
      {".", {"."}},
      {"a/.", {"a"}},
      {"../a", {"..", "a"}},
      {"", {}},
      {"/", {"/"}},
      {"//", {"/"}},
      {"a/./b", {"a", "b"}},
      {".a", {".a"}},
      {"./", {"."}},
      {"/./a", {"/", "a"}},
      {"a/../b", {"a", "..", "b"}},
      {"...", {"..."}},
      {"///a", {"/", "a"}},
      {".//a", {".", "a"}},
      {"a/b//", {"a", "b"}},
      {"./.", {"."}},
  };
  for (const auto& c : cases) {
    // Both directions are held to the same list, since the front and the back parser must agree on
    // which separators and dots to skip.
    EXPECT_EQ(comps(c.path), c.comps) << c.path;
    EXPECT_EQ(comps_back(c.path), c.comps) << c.path;
  }
  // The kinds.
  Components k = Path("/../.").components();
  // "/../." yields a root and a parent component and then ends, because the trailing "." is
  // dropped.
  EXPECT_EQ(k.next()->kind(), Component::Kind::RootDir);
  EXPECT_EQ(k.next()->kind(), Component::Kind::ParentDir);
  EXPECT_EQ(k.next(), std::nullopt);
  EXPECT_EQ(Path("./x").components().next()->kind(), Component::Kind::CurDir);
  EXPECT_EQ(Path("x").components().next()->kind(), Component::Kind::Normal);

  Components r = Path("/a/b").components();
  EXPECT_EQ(s(r.next_back()->as_os_str()), "b");
  EXPECT_EQ(s(r.next_back()->as_os_str()), "a");
  // The root is the last component to come out from the back. After it both ends must report that
  // nothing is left.
  EXPECT_EQ(r.next_back()->kind(), Component::Kind::RootDir);
  EXPECT_EQ(r.next_back(), std::nullopt);
  EXPECT_EQ(r.next(), std::nullopt);

  // Mixed ends never yield a component twice.
  Components m = Path("a/b/c").components();
  EXPECT_EQ(s(m.next()->as_os_str()), "a");
  EXPECT_EQ(s(m.next_back()->as_os_str()), "c");
  // With "a" taken from the front and "c" from the back, the remaining path is exactly the middle,
  // without the separators on either side.
  EXPECT_EQ(s(m.as_path().as_os_str()), "b");
  EXPECT_EQ(s(m.next()->as_os_str()), "b");
  EXPECT_EQ(m.next_back(), std::nullopt);
  EXPECT_EQ(m.next(), std::nullopt);
  Components m2 = Path("/a").components();
  // The root is consumed from the front here, so the back must stop after "a" and not produce the
  // root a second time.
  EXPECT_EQ(m2.next()->kind(), Component::Kind::RootDir);
  EXPECT_EQ(s(m2.next_back()->as_os_str()), "a");
  EXPECT_EQ(m2.next(), std::nullopt);
  EXPECT_EQ(m2.next_back(), std::nullopt);

  const struct {
    const char* path;
    // The number of components taken from the front before the rest is read back as a path.
    int front;
    const char* rest;
  } as_path[] = {{"a/b/", 1, "b"}, {"a/b/./", 0, "a/b"}, {"./a/", 0, "./a"}, {"//a//", 1, "a"},
                 {"/a/", 0, "/a"}, {"a/./b/.", 1, "b"},  {"/", 1, ""},       {"./", 1, ""}};
  for (const auto& c : as_path) {
    Components x = Path(c.path).components();
    for (int i = 0; i < c.front; ++i) x.next();
    // The rest is trimmed of separators and dots that yield no component. "a/./b/." leaves "b"
    // after one step, while "./a/" with no step taken keeps its leading "." and loses only the
    // final slash.
    EXPECT_EQ(s(x.as_path().as_os_str()), c.rest) << c.path;
  }
}

// Comparison works on components and not on bytes. "/a" sorts before "-b" although the byte '-' is
// smaller than '/', and "a/b" equals "a//b/" although the texts differ.
TEST(Path, EqualityAndOrderByComponents) {
  const struct {
    const char *a, *b;
    std::strong_ordering order;
  } cases[] = {
      {"a/b", "a//b/", std::strong_ordering::equal}, {"a/b", "a/./b", std::strong_ordering::equal},
      {"a/b", "a/b/c", std::strong_ordering::less},  {"/a", "a", std::strong_ordering::less},
      {"/a", "-b", std::strong_ordering::less}, // a root sorts before any name
      {"..", "-", std::strong_ordering::less},  // so does ".."
      {"./a", "a", std::strong_ordering::less}, // "." before a name
      {"a/b", "a/c", std::strong_ordering::less},    {"a/b/", "a/b", std::strong_ordering::equal},
      {"//", "/", std::strong_ordering::equal},      {"ab", "a/b", std::strong_ordering::greater},
      {"", ".", std::strong_ordering::less},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE((Path(c.a) <=> Path(c.b)) == c.order) << c.a << " " << c.b;
    // Comparing zero with an ordering reverses it, so this line checks that swapping the operands
    // turns less into greater and leaves equal alone.
    EXPECT_TRUE((Path(c.b) <=> Path(c.a)) == (0 <=> (Path(c.a) <=> Path(c.b)))) << c.a;
    // Equality has to agree with the ordering for views, for owned buffers and for the component
    // sequences, otherwise ordered containers and == would disagree about the same paths.
    EXPECT_EQ(Path(c.a) == Path(c.b), c.order == std::strong_ordering::equal);
    EXPECT_EQ(PathBuf(c.a) == PathBuf(c.b), c.order == std::strong_ordering::equal);
    EXPECT_TRUE((Path(c.a).components() <=> Path(c.b).components()) == c.order);
  }
}

TEST(Path, Queries) {
  const struct {
    const char* path;
    const char *parent, *name, *stem, *ext;
  } cases[] = {
      {"/", "<none>", "<none>", "<none>", "<none>"},
      {"", "<none>", "<none>", "<none>", "<none>"},
      {"a", "", "a", "a", "<none>"},
      {"/a", "/", "a", "a", "<none>"},
      {"a/b/", "a", "b", "b", "<none>"},
      {"a/..", "a", "<none>", "<none>", "<none>"},
      {"..", "", "<none>", "<none>", "<none>"},
      {"a/b/.", "a", "b", "b", "<none>"},
      {".", "", "<none>", "<none>", "<none>"},
      {"./a", ".", "a", "a", "<none>"},
      {".bashrc", "", ".bashrc", ".bashrc", "<none>"},
      {"foo.", "", "foo.", "foo", ""},
      {"foo.tar.gz", "", "foo.tar.gz", "foo.tar", "gz"},
      {"a..b", "", "a..b", "a.", "b"},
      {"/x/..y", "/x", "..y", ".", "y"},
      {"d/...", "d", "...", "..", ""},
  };
  for (const auto& c : cases) {
    const Path p(c.path);
    EXPECT_EQ(opt(p.parent()), c.parent) << c.path;
    EXPECT_EQ(opt(p.file_name()), c.name) << c.path;
    EXPECT_EQ(opt(p.file_stem()), c.stem) << c.path;
    EXPECT_EQ(opt(p.extension()), c.ext) << c.path;
  }
  EXPECT_TRUE(Path("/a").is_absolute());
  EXPECT_TRUE(Path("/a").has_root());
  EXPECT_TRUE(Path("a/b").is_relative());
  EXPECT_TRUE(Path("").is_relative());

  const struct {
    const char* path;
    // The sequence begins with the path itself and follows parent() until there is none. It
    // therefore ends in "/" for an absolute path and in "" for a relative one.
    V ancestors;
  } anc[] = {{"/a/b", {"/a/b", "/a", "/"}}, {"a/b", {"a/b", "a", ""}}, {"", {""}}, {"/", {"/"}}};
  for (const auto& c : anc) {
    V got;
    Ancestors a = Path(c.path).ancestors();
    while (auto p = a.next()) got.push_back(s(p->as_os_str()));
    EXPECT_EQ(got, c.ancestors) << c.path;
  }
}

TEST(Path, PrefixAndSuffixMatching) {
  const struct {
    const char *path, *base;
    // Matching goes by whole components, so "/a/b" is no prefix of "/a/bc" even though its text
    // is. A full match leaves "", which differs from no match, and the empty base matches and
    // leaves the whole path.
    const char* rest; // "<none>" when it is no prefix
  } strip[] = {
      {"/a/b/c", "/a", "b/c"},
      {"/a/b/c", "/a/b/c", ""},
      {"/a/b/c", "a", "<none>"},
      {"/a/bc", "/a/b", "<none>"},
      {"a/b", "a", "b"},
      {"a/b", "", "a/b"},
      {"/a/b/", "/a/", "b"},
      {"a", "a/b", "<none>"},
      {"a//b/./c", "a/b", "c"},
      {"/a", "/", "a"},
      {"", "", ""},
  };
  for (const auto& c : strip) {
    auto r = Path(c.path).strip_prefix(c.base);
    EXPECT_EQ(r.is_ok() ? s(r.value().as_os_str()) : "<none>", c.rest) << c.path << " " << c.base;
    // starts_with must give the same answer as strip_prefix for every row.
    EXPECT_EQ(Path(c.path).starts_with(c.base), r.is_ok());
  }
  auto e = Path("/a").strip_prefix("b");
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(display(e.error()), "prefix not found");
  EXPECT_EQ(debug(e.error()), "StripPrefixError(())");
  EXPECT_EQ(e.error().description().view(), "prefix not found");

  const struct {
    const char *path, *child;
    // Suffixes also match by whole components: "a/bc" does not end with "c". A root in the child
    // needs a root in the path at the same place, so "/a" ends with "/a/" but "a" does not end
    // with "/a". The empty child matches everything in this table.
    bool ends;
  } ends[] = {{"/a", "a", true},      {"/a", "/a/", true}, {"a", "/a", false},
              {"a/b", "b", true},     {"a/b", "", true},   {"a/bc", "c", false},
              {"a/b/c", "b/c", true}, {"", "", true},      {"a", "a/b", false}};
  for (const auto& c : ends) EXPECT_EQ(Path(c.path).ends_with(c.child), c.ends) << c.path;
}

TEST(PathBuf, Edits) {
  const struct {
    // A separator is added only where the base is not empty and does not already end in one. An
    // absolute path replaces the base altogether, and pushing an empty path leaves just the
    // separator, turning "a" into "a/".
    const char *base, *pushed, *result;
  } pushes[] = {{"/etc", "passwd", "/etc/passwd"},
                {"/etc", "/bin", "/bin"},
                {"a/", "b", "a/b"},
                {"", "a", "a"},
                {"a", "", "a/"},
                {"", "/x", "/x"}};
  for (const auto& c : pushes) {
    PathBuf b(c.base);
    b.push(c.pushed);
    EXPECT_EQ(s(b.as_os_str()), c.result);
    // join builds a new path from an untouched base and must give the same text as push does in
    // place.
    EXPECT_EQ(s(Path(c.base).join(c.pushed).as_os_str()), c.result);
  }
  const struct {
    const char* path;
    // False means that the path had no parent, in which case the buffer stays as it was. Removing
    // the last component also removes what trails it: "a/b/" becomes "a".
    bool popped;
    const char* result;
  } pops[] = {{"/a/b", true, "/a"},
              {"/", false, "/"},
              {"a", true, ""},
              {"", false, ""},
              {"a/b/", true, "a"}};
  for (const auto& c : pops) {
    PathBuf b(c.path);
    EXPECT_EQ(b.pop(), c.popped) << c.path;
    EXPECT_EQ(s(b.as_os_str()), c.result);
  }
  const struct {
    const char *path, *ext;
    // False means that there is no file name to extend, and the path is left alone. Otherwise the
    // text is cut back to the stem first, which also drops a trailing "/" or "/.": "a/b.c/." with
    // "d" becomes "a/b.d". An empty extension removes the old one together with its dot.
    bool ok;
    const char* result;
  } exts[] = {{"foo.txt", "", true, "foo"},    {"foo", "rs", true, "foo.rs"},
              {"/", "d", false, "/"},          {"a/b.c/", "d", true, "a/b.d"},
              {"a/b.c/.", "d", true, "a/b.d"}, {".bashrc", "x", true, ".bashrc.x"},
              {"a/..", "x", false, "a/.."},    {"foo.", "x", true, "foo.x"}};
  for (const auto& c : exts) {
    PathBuf b(c.path);
    EXPECT_EQ(b.set_extension(c.ext), c.ok) << c.path;
    EXPECT_EQ(s(b.as_os_str()), c.result);
    // with_extension has no flag to return, so a path without a file name comes back as an
    // unchanged copy.
    EXPECT_EQ(s(Path(c.path).with_extension(c.ext).as_os_str()), c.result);
  }
  const struct {
    // An existing file name is replaced, and a path without one has the name appended. ".." does
    // not count as a file name, so "a/.." becomes "a/../b".
    const char *path, *name, *result;
  } names[] = {
      {"/tmp/x.txt", "y", "/tmp/y"}, {"/", "y", "/y"}, {"", "y", "y"}, {"a/..", "b", "a/../b"}};
  for (const auto& c : names) {
    PathBuf b(c.path);
    b.set_file_name(c.name);
    EXPECT_EQ(s(b.as_os_str()), c.result);
    EXPECT_EQ(s(Path(c.path).with_file_name(c.name).as_os_str()), c.result);
  }
}

TEST(PathBuf, AllocationRules) {
  // join copies into exactly the base's length, then grows for the pushed part.
  const PathBuf j = Path("/usr").join("lib");
  EXPECT_EQ(s(j.as_os_str()), "/usr/lib");
  EXPECT_EQ(Path("/usr").join("").capacity(), 8u); // 4, then grown by the growth rule for "/"
  PathBuf b("name.rs");
  // Spare room is removed first, because with it the new name might fit without growing. "name.rs"
  // takes 7 bytes and "name.cpp" needs 8, so the edit has to enlarge the buffer and shows by how
  // much.
  b.shrink_to_fit();
  b.set_extension("cpp");
  EXPECT_EQ(b.capacity(), 8u); // "name" + exactly ".cpp"
  b.shrink_to(0);
  EXPECT_EQ(b.capacity(), b.len());
  PathBuf w = PathBuf::with_capacity(16);
  EXPECT_GE(w.capacity(), 16u);
  w.reserve_exact(20);
  // The buffer is still empty, so reserving exactly 20 bytes must raise the capacity to 20 and not
  // to a rounded or doubled size.
  EXPECT_EQ(w.capacity(), 20u);
  w.clear();
  EXPECT_TRUE(w.is_empty());
  const PathBuf moved(String(Str("from/string")));
  // The source is const, so the inner PathBuf is a copy, and it is that copy which gives up its
  // buffer. The view taken from the result is copied by s before the temporaries go away at the
  // end of the statement.
  EXPECT_EQ(s(std::move(PathBuf(moved)).into_os_string().as_os_str()), "from/string");
}

TEST(Path, DebugAndDisplay) {
  // Debug prints the parsed components and not the text, so the repeated slash and the inner dot
  // do not show.
  EXPECT_EQ(debug(Path("/a//b/./c/").components()),
            R"(Components([RootDir, Normal("a"), Normal("b"), Normal("c")]))");
  EXPECT_EQ(debug(Path("./..").components()), "Components([CurDir, ParentDir])");
  Components half = Path("a/b/c").components();
  half.next();
  // Only what is still to come is printed, and "a" has already been taken.
  EXPECT_EQ(debug(half), R"(Components([Normal("b"), Normal("c")]))");
  EXPECT_EQ(debug(Path("/x/./y").iter()), R"(Iter(["/", "x", "y"]))");
  EXPECT_EQ(debug(Path("a/b").ancestors()), R"(Ancestors { next: Some("a/b") })");
  Ancestors a = Path("/").ancestors();
  // Taking the only ancestor of "/" leaves nothing pending, which the next line sees as None.
  a.next();
  EXPECT_EQ(debug(a), "Ancestors { next: None }");
  EXPECT_EQ(debug(State::StartDir), "StartDir");
  EXPECT_EQ(debug(Component::normal("q")), R"(Normal("q"))");
  // The prefix component is built by hand so that its Debug form can be tested. The drive letter
  // is printed as a number, and 'C' is 67.
  const PrefixComponent pc(OsStr("C:"), Prefix(Prefix::Kind::Disk, {}, {}, 'C'));
  EXPECT_EQ(debug(Component::prefix(pc)),
            R"(Prefix(PrefixComponent { raw: "C:", parsed: Disk(67) }))");

  // The byte 0xFF cannot occur in valid UTF-8. Debug has to keep it recognisable as an escape,
  // while Display puts the replacement character U+FFFD in its place, and both must cope with the
  // newline inside a name.
  const Path bad(std::string_view("a\xff/b\n"));
  EXPECT_EQ(debug(bad), R"("a\xFF/b\n")");
  EXPECT_EQ(debug(bad.display()), R"("a\xFF/b\n")");
  EXPECT_EQ(debug(PathBuf(bad)), R"("a\xFF/b\n")");
  EXPECT_EQ(display(bad.display()), "a\uFFFD/b\n");
  EXPECT_EQ(std::string(tavo::format("[{:>6}]"_f, Path("a/b").display()).view()), "[   a/b]");
  // The valid path above is padded from 3 to 6 characters. This one has 5 characters, and yet no
  // padding is expected, since the width is not applied to a path with invalid bytes.
  EXPECT_EQ(std::string(tavo::format("[{:>6}]"_f, bad.display()).view()), "[a\uFFFD/b\n]");
}

// ---- against pathlib ---------------------------------------------------------------------------

std::vector<std::string> split(const std::string& text, char sep) {
  // Empty fields are kept, and the text after the last separator becomes a field too. "a\t\tb"
  // gives three fields and an empty text gives one empty field, so a caller can rely on positions
  // and must deal with a final empty field itself.
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}
std::string join(const std::vector<std::string>& v) {
  // The bar goes before every item but the first, so no items give "". The generated names contain
  // no bar, which keeps different lists from joining into the same text.
  std::string out;
  for (usize i = 0; i < v.size(); ++i) out += (i ? "|" : "") + v[i];
  return out;
}

// Our components in pathlib's terms. pathlib drops a leading ".", which is kept here.
std::vector<std::string> normalized(Path p) {
  // Both "." and "" end up as an empty list, which is what lets a parent of "" here match
  // pathlib's ".".
  std::vector<std::string> c = comps(p);
  if (!c.empty() && c[0] == ".") c.erase(c.begin());
  return c;
}

// pathlib keeps exactly two leading slashes as a root of their own, where here "//" is "/":
// pathlib is asked about the path with that root written "/".
std::string for_pathlib(const std::string& p) {
  // Only a run of exactly two slashes loses one: "//a" becomes "/a", while "///a" is passed on as
  // it is.
  if (p.size() >= 2 && p[0] == '/' && p[1] == '/' && (p.size() == 2 || p[2] != '/'))
    return p.substr(1);
  return p;
}

std::vector<std::string> generated_paths() {
  // The pieces mix plain names with dots in awkward places, a two-byte UTF-8 character and an
  // empty piece that produces repeated or trailing separators. None may contain a tab, a newline,
  // a ';' or a '|', because these separate the fields in requests and answers.
  const char* pieces[] = {"a",  "b", "c.d", ".e",       "f.",       "g..h", "-b",
                          "..", ".", "",    "x.tar.gz", "\xc3\xa9", "...",  ".z."};
  // A fixed seed makes the generator deliver the same numbers on each run, so a mismatch can be
  // reproduced.
  std::mt19937 rng(1221);
  std::vector<std::string> out = {"", "/", "//", "///", ".", "..", "./", "/.", "/..", "a", "./a"};
  for (int i = 0; i < 1500; ++i) {
    std::string p;
    // Three of the six values add a root or a leading ".", and the other three leave the path to
    // start with its first piece.
    const int lead = int(rng() % 6);
    if (lead == 1) p = "/";
    if (lead == 2) p = "//";
    if (lead == 3) p = "./";
    // Between zero and four pieces follow. With none the path consists of its lead alone, or is
    // empty.
    const int n = int(rng() % 5);
    for (int k = 0; k < n; ++k) {
      // The separator goes only between pieces, and about one time in four it is doubled.
      if (k) p += (rng() % 4 == 0) ? "//" : "/";
      p += pieces[rng() % std::size(pieces)];
    }
    if (rng() % 5 == 0) p += "/";
    out.push_back(p);
  }
  return out;
}

// Runs the oracle on the requests and returns its answer lines.
std::vector<std::string> ask_pathlib(const std::string& requests) {
  // mkstemp writes the final name into this array, so it has to be a modifiable buffer and not a
  // pointer to a literal.
  char name[] = "/tmp/tavo_pathlib_XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, requests.data(), requests.size()), ssize_t(requests.size()));
  close(fd);
  // The script is found next to this source file through __FILE__, so the test does not depend on
  // the directory it is started from.
  std::string script = __FILE__;
  script = script.substr(0, script.rfind('/')) + "/pathlib_oracle.py";
  std::FILE* p = popen(("python3 " + script + " < " + name).c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  usize n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output has been read to its end before the pipe is closed. A result of 0 means that the
  // command ran and finished without an error.
  EXPECT_EQ(pclose(p), 0);
  unlink(name);
  std::vector<std::string> lines = split(out, '\n');
  // The newline after the last answer makes split return one empty field more, and only that one
  // is removed. The callers compare the number of lines with the number of requests.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(PathOracle, AgreesWithPathlib) {
  const std::vector<std::string> paths = generated_paths();
  std::string requests;
  // There is one line per path, in order, so that answer i belongs to path i. The assertion on the
  // count below is what makes indexing both lists by i valid.
  for (const auto& p : paths) requests += "Q\t" + for_pathlib(p) + "\n";
  const std::vector<std::string> answers = ask_pathlib(requests);
  ASSERT_EQ(answers.size(), paths.size());
  for (usize i = 0; i < paths.size(); ++i) {
    const Path p(paths[i]);
    const std::vector<std::string> f = split(answers[i], '\t');
    // The nine fields are, in order, the components, the parent, the file name, the stem, the
    // suffix, a flag for absolute paths, the list of parents, the path with its name replaced, and
    // the path with its suffix replaced. A "!" in the last two marks a request that pathlib
    // refused.
    ASSERT_EQ(f.size(), 9u) << answers[i];
    const std::string& path = paths[i];
    EXPECT_EQ(join(normalized(p)), f[0]) << "components of '" << path << "'";
    EXPECT_EQ(p.is_absolute(), f[5] == "1") << path;

    // The parent: here "/" and "" have none (pathlib gives the path itself), and the parent of a
    // lone name is "" (pathlib's ".", the same components).
    if (std::optional<Path> parent = p.parent())
      EXPECT_EQ(join(normalized(*parent)), f[1]) << "parent of '" << path << "'";
    else
      EXPECT_EQ(f[1], f[0]) << "parent of '" << path << "'";

    // ".." is an ordinary name to pathlib, and no file name here.
    const std::string name = f[2] == ".." ? "" : f[2];
    EXPECT_EQ(p.file_name() ? s(*p.file_name()) : "", name) << "file name of '" << path << "'";

    // pathlib's suffix includes the dot and cannot tell no extension from an empty one: "foo."
    // has stem "foo" and extension "" here, stem "foo." and suffix "" there.
    if (std::optional<OsStr> ext = p.extension()) {
      if (ext->is_empty()) {
        EXPECT_EQ(f[4], "") << path;
        EXPECT_EQ(s(*p.file_stem()) + ".", f[3]) << path;
      } else {
        EXPECT_EQ("." + s(*ext), f[4]) << path;
        EXPECT_EQ(s(*p.file_stem()), f[3]) << path;
      }
    } else if (p.file_name()) {
      // No extension at all, as with "a" or ".e": both sides must then take the whole name as the
      // stem.
      EXPECT_EQ(f[4], "") << path;
      EXPECT_EQ(s(*p.file_stem()), f[3]) << path;
    }

    // Ancestors: pathlib's parents leave the path itself out; with a leading "." there is one
    // more step here ("./a", ".", "" against "a", ".").
    std::vector<std::string> ours;
    Ancestors a = p.ancestors();
    while (auto x = a.next()) ours.push_back(join(normalized(*x)));
    // Normalizing turns the ancestors "./a", "." and "" into "a", "" and "". pathlib has only two
    // of these steps, so one of the two equal entries at the end is dropped.
    if (!comps(p).empty() && comps(p)[0] == ".") ours.pop_back();
    std::vector<std::string> theirs = {f[0]};
    // An empty field means no parents and must be skipped, because split would still return one
    // empty string and substr(1) throws on that. Each entry carries one leading character that is
    // cut off here, which lets an entry for an empty parent be told from no entry.
    if (!f[6].empty())
      for (const auto& x : split(f[6], ';')) theirs.push_back(x.substr(1));
    EXPECT_EQ(ours, theirs) << "ancestors of '" << path << "'";

    // with_name raises where set_file_name succeeds (no name: "", "/", ".", ".."): compared only
    // where pathlib succeeds and ".." is not the name.
    if (f[7] != "!" && f[2] != "..") {
      EXPECT_EQ(join(normalized(p.with_file_name("x"))), f[7]) << "with_file_name of '" << path;
    }
    // with_suffix: the same, and "foo." differs as above.
    if (f[8] != "!" && p.file_stem() && !(p.extension() && p.extension()->is_empty())) {
      // p is only a view, so the edit is made on an owned copy. The condition above guarantees a
      // file name, which is why set_extension has to succeed.
      PathBuf b = p.to_path_buf();
      EXPECT_TRUE(b.set_extension("x"));
      EXPECT_EQ(join(normalized(b)), f[8]) << "with_extension of '" << path << "'";
    }
  }
}

TEST(PathOracle, PrefixesAndOrderAgreeWithPathlib) {
  std::vector<std::string> all = generated_paths();
  // Pairs without a leading ".": pathlib would see "./a" and "a" as the same path.
  std::vector<std::string> paths;
  // The first component is looked at only after the list is known not to be empty. The empty path
  // is kept in the selection.
  for (const auto& p : all)
    if (comps(Path(p)).empty() || comps(Path(p))[0] != ".") paths.push_back(p);
  std::mt19937 rng(99);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 3000; ++i) {
    const std::string& a = paths[rng() % paths.size()];
    std::string b = paths[rng() % paths.size()];
    // Two random paths seldom start with the same components, so every third pair is built to
    // match more often.
    if (i % 3 == 0) {
      // A prefix of a, cut at a separator, so that matches occur often.
      const usize cut = a.find('/', rng() % (a.size() + 1));
      // With "/a/b" and a search from index 1 the next slash is at 2, and b becomes "/a". A search
      // from 0 finds the first slash and gives the empty path. Where no slash follows, b is the
      // whole of a. The modulus above is the length plus one, so it is not zero for an empty path.
      b = a.substr(0, cut == std::string::npos ? a.size() : cut);
    }
    pairs.emplace_back(a, b);
  }
  std::string requests;
  for (const auto& [a, b] : pairs)
    requests += "P\t" + for_pathlib(a) + "\t" + for_pathlib(b) + "\n";
  const std::vector<std::string> answers = ask_pathlib(requests);
  ASSERT_EQ(answers.size(), pairs.size());
  for (usize i = 0; i < pairs.size(); ++i) {
    const Path a(pairs[i].first), b(pairs[i].second);
    const std::vector<std::string> f = split(answers[i], '\t');
    // The first field is what remains after removing the prefix, or "!" if it is none. The second
    // is the order of the two paths as -1, 0 or 1.
    ASSERT_EQ(f.size(), 2u);
    auto r = a.strip_prefix(b);
    // The empty path is a prefix of every path here; pathlib reads it as ".", which no absolute
    // path starts with.
    const std::string want = b.is_empty() && a.is_absolute() ? join(normalized(a)) : f[0];
    EXPECT_EQ(r.is_ok() ? join(normalized(r.value())) : "!", want)
        << "'" << pairs[i].first << "' minus '" << pairs[i].second << "'";
    EXPECT_EQ(a.starts_with(b), want != "!");
    // Equality is checked for all pairs, including those whose order is left out below, because
    // the two rules for sorting still agree on which paths are equal.
    EXPECT_EQ(a == b, f[1] == "0") << pairs[i].first << " == " << pairs[i].second;
    // pathlib orders by the part strings, so "-b" sorts before "/a" and ".." before "-" sorts
    // after it; here a root and ".." sort by kind, before every name. Orders are compared where
    // only names differ.
    const bool by_kind_only = a.is_absolute() != b.is_absolute() ||
                              pairs[i].first.find("..") != std::string::npos ||
                              pairs[i].second.find("..") != std::string::npos;
    // The search for ".." also hits names such as "g..h" and "...", so some pairs are left out
    // that could have been compared.
    if (!by_kind_only) {
      const auto o = a <=> b;
      // The ordering is mapped to the three numbers the oracle uses, since it cannot be compared
      // with an integer such as -1 directly.
      EXPECT_EQ(o < 0   ? -1
                : o > 0 ? 1
                        : 0,
                std::stoi(f[1]))
          << pairs[i].first << " <=> " << pairs[i].second;
    }
  }
}

} // namespace
} // namespace tavo::path

namespace tavo::path {
namespace {

// u8"..." literals and u8string views make text views without a copy (the same bytes at the same
// address) wherever a Str, OsStr or Path is expected, and owning strings from them.
TEST(Utf8Literals, ViewTheSameBytes) {
  // The array is static and outlives all views taken from it. It holds 12 bytes before the
  // terminator: 3 for "caf", 2 for the accented letter, 1 for the slash and 3 for each of the two
  // last characters.
  static const char8_t text[] = u8"caf\u00e9/\u6587\u5b57";
  const char* bytes = reinterpret_cast<const char*>(text);
  const std::u8string_view view(text);
  const Str a = text, b = view;
  const ffi::OsStr o = text, p = view;
  const Path q = text, r = view;
  const struct {
    const char* what;
    const char* data;
    usize len;
  } cases[] = {
      {"Str from literal", a.data(), a.len()},
      {"Str from view", b.data(), b.len()},
      {"OsStr from literal", o.view().data(), o.len()},
      {"OsStr from view", p.view().data(), p.len()},
      {"Path from literal", q.as_os_str().view().data(), q.as_os_str().len()},
      {"Path from view", r.as_os_str().view().data(), r.as_os_str().len()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Equal addresses prove that no copy was made. The length then has to be the array's size
    // without its terminating NUL.
    EXPECT_EQ(c.data, bytes);
    EXPECT_EQ(c.len, sizeof(text) - 1);
  }
  // The expected side spells out the UTF-8 bytes, so this checks the encoding itself and does not
  // depend on another u8 literal.
  EXPECT_EQ(a, Str("caf\xc3\xa9/\xe6\x96\x87\xe5\xad\x97"));
  EXPECT_EQ(String(u8"\u00e9t\u00e9"), Str("\xc3\xa9t\xc3\xa9"));
  // The file name is a view into the temporary PathBuf, which lives until the end of this
  // statement, so the comparison still reads valid memory.
  EXPECT_EQ(PathBuf(u8"/tmp/\u00e9").as_path().file_name(), ffi::OsStr("\xc3\xa9"));
  EXPECT_EQ(Path(u8"a/b").join(u8"c").as_os_str(), ffi::OsStr("a/b/c"));
  // Embedded NULs count in a view, as in a std::string_view; a literal ends at its first.
  const std::u8string_view with_nul(u8"a\0b", 3);
  EXPECT_EQ(Str(with_nul).len(), 3u);
  EXPECT_EQ(Str(u8"a\0b").len(), 1u);
  EXPECT_EQ(Str(u8"").len(), 0u);
}

} // namespace
} // namespace tavo::path
