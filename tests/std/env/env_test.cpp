// The environment module: a child started with a chosen environment and argument list reports
// what it sees (checked against what was passed and against the kernel's /proc/self/environ);
// in-process reads and changes against the C library's getenv; the panics as child programs;
// split/join of search paths, directories, the executable's path, and the error texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <tavo/env.hpp>

#include "std/io/io_support.hpp"
#include "std/process_support.hpp"

namespace tavo::env {
namespace {

using io::test::debug;
using io::test::display;

// What one finished child left behind: both output streams as raw bytes, and the wait status as
// waitpid stores it, not the bare exit code. An exit with 127 shows up as 127 * 256 = 32512, so
// the tests compare it only with 0, a normal exit with code 0.
struct Child {
  int status = 0;
  std::string out;
  std::string err;
};

// Runs prog_env_probe through `path` (argv[0] = path) with exactly `envp` as its environment.
Child run_probe(const std::string& path, std::vector<std::string> args,
                std::vector<std::string> envp) {
  // The pointer arrays borrow from `path`, `args` and `envp`, which must stay unchanged until
  // execve. They are built before the fork, leaving the child only dup2, execve and _exit to call.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (auto& e : envp) env.push_back(e.data());
  env.push_back(nullptr);
  int out[2], err[2];
  // Close-on-exec drops the child's original pipe ends at execve, while the dup2 copies at 1 and 2
  // do not inherit the flag and stay open.
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(path.c_str(), argv.data(), env.data());
    // Reached only when execve fails. _exit, unlike exit, does not flush stdio buffers copied from
    // the parent or run its exit handlers.
    _exit(127);
  }
  // A pipe reports end of file only once every write end is closed, so the parent's copies have to
  // go before it reads.
  close(out[1]);
  close(err[1]);
  Child c;
  // Both pipes are drained before the wait: a child blocked on a full pipe would never exit, and
  // waitpid would never return.
  tavo::test::read_until_closed(out[0], err[0], c.out, c.err);
  EXPECT_EQ(waitpid(pid, &c.status, 0), pid);
  return c;
}

std::string probe_path() {
  return tavo::test::program_path("env_probe");
}

// Treats NUL as a terminator, not a separator, so no empty entry follows the last one: "C\0\0"
// gives "C" and "", and an empty input gives nothing. A last piece without its NUL is kept, as
// substr clamps the oversized count.
std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> out;
  for (size_t start = 0; start < s.size();) {
    const size_t end = s.find('\0', start);
    out.push_back(s.substr(start, end - start));
    start = end == std::string::npos ? s.size() : end + 1;
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(EnvChild, EnvironmentParseAgainstWhatWasPassed) {
  // Empty entries, "="-less ones and a lone "=" are skipped; a leading "=" is part of the key;
  // later "=" belong to the value; duplicates stay, in order.
  const Strings envp{"=A=1", "B", "C=", "", "D=x=y", "=", "D=second", "E=\xFF"};
  const Child vars = run_probe(probe_path(), {"vars"}, envp);
  ASSERT_EQ(vars.status, 0) << vars.err;
  // Keys and values alternate in the output. Of the eight entries passed, "B", "" and "="
  // disappear and five pairs remain.
  EXPECT_EQ(split_nul(vars.out),
            (Strings{"=A", "1", "C", "", "D", "x=y", "D", "second", "E", "\xFF"}));

  // The kernel's record of the environment at exec is exactly what was passed.
  const Child raw = run_probe(probe_path(), {"environ"}, envp);
  std::string expected;
  // Each string keeps its terminating NUL, so the empty entry still adds one byte to the expected
  // record.
  for (const auto& e : envp) expected.append(e).push_back('\0');
  EXPECT_EQ(raw.out, expected);
}

TEST(EnvChild, VarsAsTextPanicsOnlyAtTheBadEntry) {
  const Child c = run_probe(probe_path(), {"vars_text"}, {"A=1", "B=\xFF", "C=3"});
  EXPECT_NE(c.status, 0);
  // "A" must already be written out when the panic comes, and "C" must not be reached.
  EXPECT_EQ(split_nul(c.out), (Strings{"A"}));
  EXPECT_NE(c.err.find("called `Result::unwrap()` on an `Err` value: \"\\xFF\""), std::string::npos)
      << c.err;
}

TEST(EnvChild, ArgumentsOsAndText) {
  const Child os = run_probe(probe_path(), {"args_os", "", "two words", "\xFF"}, {});
  ASSERT_EQ(os.status, 0) << os.err;
  EXPECT_EQ(split_nul(os.out), (Strings{probe_path(), "args_os", "", "two words", "\xFF"}));

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and cannot continue it. Only the first
  // byte is therefore invalid, and the message shows "\xC3" followed by a plain "(".
  const Child text = run_probe(probe_path(), {"args", "ok", "b\xC3\x28", "never"}, {});
  EXPECT_NE(text.status, 0);
  EXPECT_EQ(split_nul(text.out), (Strings{probe_path(), "args", "ok"}));
  EXPECT_NE(text.err.find("called `Result::unwrap()` on an `Err` value: \"b\\xC3(\""),
            std::string::npos)
      << text.err;
}

TEST(EnvChild, CurrentExeIsThePathExecuted) {
  // Started through a symbolic link: the path is the link's, not the canonical target.
  char dir_template[] = "/tmp/tavo_env_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string link = std::string(dir_template) + "/probe_link";
  ASSERT_EQ(symlink(probe_path().c_str(), link.c_str()), 0);
  const Child c = run_probe(link, {"exe"}, {});
  ASSERT_EQ(c.status, 0) << c.err;
  const Strings got = split_nul(c.out);
  ASSERT_EQ(got.size(), 1u);
  // The link's own path is compared first, since the canonical target would also pass the realpath
  // comparison below.
  EXPECT_EQ(got[0], link);
  char a[PATH_MAX], b[PATH_MAX];
  ASSERT_NE(realpath(got[0].c_str(), a), nullptr);
  ASSERT_NE(realpath(probe_path().c_str(), b), nullptr);
  EXPECT_STREQ(a, b);
  unlink(link.c_str());
  rmdir(dir_template);

  // In this process: the same file as /proc/self/exe once both are canonical.
  const std::string self = std::string(current_exe().unwrap().as_os_str().view());
  char s[PATH_MAX], k[PATH_MAX];
  ASSERT_NE(realpath(self.c_str(), s), nullptr);
  ASSERT_NE(realpath("/proc/self/exe", k), nullptr);
  EXPECT_STREQ(s, k);
}

TEST(EnvChild, BadNamesPanicWithTheirTexts) {
  struct Case {
    const char* mode;
    const char* text;
  } cases[] = {
      {"var_os_nul",
       "failed to get environment variable `\"A\\u{0}B\"`: data provided contains a nul byte"},
      {"var_nul",
       "failed to get environment variable `\"A\\u{0}B\"`: data provided contains a nul byte"},
      {"set_var_empty",
       "failed to set environment variable `\"\"` to `\"x\"`: Invalid argument (os error 22)"},
      {"set_var_eq",
       "failed to set environment variable `\"A=B\"` to `\"x\"`: Invalid argument (os error 22)"},
      {"set_var_nul_value", "failed to set environment variable `\"K\"` to `\"v\\u{0}w\"`: data "
                            "provided contains a nul byte"},
      {"remove_var_nul",
       "failed to remove environment variable `\"K\\u{0}\"`: data provided contains a nul byte"},
      {"remove_var_empty",
       "failed to remove environment variable `\"\"`: Invalid argument (os error 22)"},
  };
  // A panic ends the process, so each mode gets a child of its own. The text is searched for
  // within stderr, leaving room for whatever else the panic prints.
  for (const Case& c : cases) {
    const Child r = run_probe(probe_path(), {c.mode}, {});
    EXPECT_NE(r.status, 0) << c.mode;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << c.mode << ": " << r.err;
  }
}

TEST(EnvVars, ChangesSeenByTheCLibraryAndBack) {
  set_var("TAVO_ENV_TEST_K", "v=1");
  ASSERT_NE(getenv("TAVO_ENV_TEST_K"), nullptr);
  EXPECT_STREQ(getenv("TAVO_ENV_TEST_K"), "v=1");
  EXPECT_EQ(var("TAVO_ENV_TEST_K").unwrap().as_str(), Str("v=1"));

  bool seen = false;
  VarsOs all = vars_os();
  // The loop runs through all entries and assigns `seen` at each match, so with duplicates the
  // last one would decide.
  while (auto kv = all.next())
    if (kv->first.as_os_str() == OsStr("TAVO_ENV_TEST_K"))
      seen = kv->second.as_os_str() == OsStr("v=1");
  EXPECT_TRUE(seen);

  // The byte 0xFF never occurs in UTF-8, so reading the value as text has to fail, and the error
  // must hand back the original bytes.
  ASSERT_EQ(setenv("TAVO_ENV_TEST_K", "\xFF", 1), 0);
  tavo::Result<String, VarError> bad = var("TAVO_ENV_TEST_K");
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.error().kind(), VarError::Kind::NotUnicode);
  EXPECT_EQ(bad.error().value().as_os_str(), OsStr("\xFF"));
  EXPECT_EQ(display(bad.error()), "environment variable was not valid unicode: \"\\xFF\"");
  EXPECT_EQ(debug(bad.error()), "NotUnicode(\"\\xFF\")");
  EXPECT_EQ(bad.error().description(), Str("environment variable was not valid unicode"));

  remove_var("TAVO_ENV_TEST_K");
  EXPECT_EQ(getenv("TAVO_ENV_TEST_K"), nullptr);
  EXPECT_FALSE(var_os("TAVO_ENV_TEST_K").has_value());
  tavo::Result<String, VarError> gone = var("TAVO_ENV_TEST_K");
  ASSERT_TRUE(gone.is_err());
  EXPECT_EQ(display(gone.error()), "environment variable not found");
  EXPECT_EQ(debug(gone.error()), "NotPresent");
}

TEST(EnvVars, DebugFormsDoNotReadTheEnvironment) {
  // Width counts the whole text: "Vars { .. }" has 11 characters and gets 4 spaces in front,
  // "VarsOs { .. }" has 13 and gets 2 dashes behind.
  EXPECT_EQ(tavo::format("{:>15?}"_f, vars()).view(), "    Vars { .. }");
  EXPECT_EQ(tavo::format("{:-<15?}"_f, vars_os()).view(), "VarsOs { .. }--");
  EXPECT_EQ(debug(split_paths("a:b")), "SplitPaths { .. }");
  Vec<OsString> items;
  items.push(OsString(OsStr("p")));
  items.push(OsString(OsStr("\xFF")));
  ArgsOs a(std::move(items));
  EXPECT_EQ(debug(a), "ArgsOs { inner: [\"p\", \"\\xFF\"] }");
  (void)a.next();
  EXPECT_EQ(a.len(), 1u);
  // Debug shows only what is left after next() took "p", and prints the invalid byte escaped where
  // reading it as text would panic.
  EXPECT_EQ(debug(Args(std::move(a))), "Args { inner: [\"\\xFF\"] }");
}

TEST(EnvPaths, SplitAndJoin) {
  struct Case {
    const char* value;
    Strings pieces;
  } cases[] = {
      {"/bin::/usr/bin", {"/bin", "", "/usr/bin"}},
      {"", {""}},
      {":", {"", ""}},
      {"/a:", {"/a", ""}},
  };
  for (const Case& c : cases) {
    SplitPaths sp = split_paths(c.value);
    // Even an empty value yields one piece, hence the lower bound. The upper bound assumes that
    // every byte is a separator: ":" has length 1 and gives exactly 2 pieces, while "/a:" allows 4
    // and gives 2.
    EXPECT_EQ(sp.size_hint().first, 1u);
    EXPECT_EQ(sp.size_hint().second, std::strlen(c.value) + 1);
    Strings got;
    while (auto p = sp.next()) got.emplace_back(p->as_os_str().view());
    EXPECT_EQ(got, c.pieces) << c.value;
    EXPECT_EQ(sp.size_hint().second, 0u);
    // Joining the pieces gives the value back.
    std::vector<Str> strs;
    // These are views into `got`, which must not change while `strs` is in use.
    for (const auto& g : got) strs.push_back(Str(std::string_view(g)));
    EXPECT_EQ(join_paths(strs).unwrap().as_os_str(), OsStr(c.value));
  }
  // Joined, these would read "/a:/b:c" and split into three pieces instead of two, so join_paths
  // has to refuse.
  const Str bad[] = {"/a", "/b:c"};
  tavo::Result<OsString, JoinPathsError> e = join_paths(bad);
  ASSERT_TRUE(e.is_err());
  EXPECT_EQ(display(e.error()), "path segment contains separator `:`");
  EXPECT_EQ(debug(e.error()), "JoinPathsError { inner: JoinPathsError }");
  EXPECT_EQ(e.error().description(), Str("failed to join paths"));
}

TEST(EnvDirs, CurrentDirGrowsPastItsFirstBuffer) {
  char start[PATH_MAX];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  char dir_template[] = "/tmp/tavo_cwd_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  ASSERT_TRUE(set_current_dir(path::Path(dir_template)).is_ok());
  // Deeper than 2048 bytes, one 100-byte name at a time.
  const std::string name(100, 'd');
  int depth = 0;
  // 22 levels of 100 bytes plus a slash add 2222 bytes: more than 2048, yet within PATH_MAX, so
  // the plain getcwd below can still supply the expected path.
  for (; depth < 22; ++depth) {
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    ASSERT_TRUE(set_current_dir(path::Path(name.c_str())).is_ok());
  }
  char real[PATH_MAX];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  io::Result<path::PathBuf> cwd = current_dir();
  ASSERT_TRUE(cwd.is_ok());
  EXPECT_GT(std::strlen(real), 2048u);
  EXPECT_EQ(cwd->as_os_str().view(), std::string_view(real));
  // Goes up one level at a time, because rmdir needs an empty directory and the full path is never
  // spelled out.
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(name.c_str()), 0);
  }
  // The working directory belongs to the whole process, so later tests would inherit a changed
  // one.
  ASSERT_EQ(chdir(start), 0);
  rmdir(dir_template);

  io::Result<void> missing = set_current_dir(path::Path("/nonexistent/tavo"));
  ASSERT_TRUE(missing.is_err());
  EXPECT_EQ(missing.error().raw_os_error(), ENOENT);
  // The explicit length keeps the NUL inside the path; a C string would end at "a".
  io::Result<void> nul = set_current_dir(path::Path(std::string_view("a\0b", 3)));
  ASSERT_TRUE(nul.is_err());
  EXPECT_EQ(nul.error().kind(), io::ErrorKind::InvalidInput);
}

TEST(EnvDirs, HomeAndTemp) {
  // The values are copied at once, since the changes below may invalidate getenv's pointers.
  // Afterwards `old_home` and `old_tmp` only tell whether the variable was set.
  const char* old_home = getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  const char* old_tmp = getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";

  set_var("HOME", "");
  // A variable that is set but empty counts as set: the fallback applies only once it is removed.
  // TMPDIR follows the same rule below.
  EXPECT_EQ(home_dir()->as_os_str(), OsStr(""));
  set_var("HOME", "/home/x");
  EXPECT_EQ(home_dir()->as_os_str(), OsStr("/home/x"));
  remove_var("HOME");
  // Without HOME: the password database, as getpwuid reads it.
  const passwd* pw = getpwuid(getuid());
  std::optional<path::PathBuf> db = home_dir();
  if (pw != nullptr) {
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(db->as_os_str(), OsStr(pw->pw_dir));
  }

  remove_var("TMPDIR");
  EXPECT_EQ(temp_dir().as_os_str(), OsStr("/tmp"));
  set_var("TMPDIR", "");
  EXPECT_EQ(temp_dir().as_os_str(), OsStr(""));
  set_var("TMPDIR", "/var/tmp/x");
  EXPECT_EQ(temp_dir().as_os_str(), OsStr("/var/tmp/x"));

  // HOME was last removed, so nothing is left to undo if it was unset at the start. TMPDIR was
  // last set, so it needs the removing branch as well.
  if (old_home) set_var("HOME", saved_home.c_str());
  if (old_tmp)
    set_var("TMPDIR", saved_tmp.c_str());
  else
    remove_var("TMPDIR");
}

TEST(EnvErrors, LastErrorAndItsText) {
  // Nothing may come between this assignment and last_errno(), as almost any library call can
  // change errno.
  errno = EACCES;
  EXPECT_EQ(last_errno(), EACCES);
  EXPECT_EQ(error_string(ENOENT).as_str().view(), std::string_view(strerror(ENOENT)));
  // These expectations fit an x86-64 Unix build only; a port to another target has to change them.
  EXPECT_EQ(consts::FAMILY, Str("unix"));
  EXPECT_EQ(consts::ARCH, Str("x86_64"));
  EXPECT_EQ(consts::DLL_PREFIX, Str("lib"));
  EXPECT_EQ(consts::EXE_SUFFIX, Str(""));
}

} // namespace
} // namespace tavo::env
