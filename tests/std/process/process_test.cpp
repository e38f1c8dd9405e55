// Child processes: exit statuses and the Debug forms; NUL bytes refused before anything starts;
// a missing program reported as NotFound on both spawn paths, and a hook's error through the
// fork path's report pipe; the environment, working directory and stream choices as the child
// sees them; both output pipes drained together; kill, wait and the cached status; SIGPIPE back
// at its default in the child; no descriptor leaking into a child while other threads make
// pipes, sockets and children; descriptors for the child kept clear of a closed 0-2; strace
// showing which spawn path ran, also with a process group; process groups reaching the
// grandchildren that kill() spares, checked through /proc.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tavo/fs.hpp>
#include <tavo/process.hpp>

#include "std/io/io_support.hpp"
#include "std/process_support.hpp"
#include "std/seams.hpp"

namespace tavo::process {
namespace {

using io::test::debug;
using io::test::display;

std::string prog(const char* name) {
  return tavo::test::program_path(name);
}

// Copies by length, so a NUL byte or a missing terminator in a child's output does not cut the
// text short.
std::string text(const Vec<std::uint8_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.len());
}

// Success gives "ok" rather than touching the error, so a test can compare the string directly and
// a run that wrongly succeeded shows up as "ok" in the failure message.
template <class T>
std::string failure(const io::Result<T>& r) {
  if (r.is_ok()) return "ok";
  return debug(r.error().kind()) + ": " + display(r.error());
}

// Forces the fork-and-exec path for one scope.
struct ForkPath {
  explicit ForkPath(bool on) { detail::force_fork_path(on); }
  // Sets the switch to false rather than to its former value, so guards do not nest: an inner one
  // would end the outer one's effect early.
  ~ForkPath() { detail::force_fork_path(false); }
};

TEST(Process, IdsAgreeWithProcAndWithAChild) {
  // /proc/self/status names both ids; a shell started from here sees our id as its parent's.
  std::FILE* f = std::fopen("/proc/self/status", "r");
  ASSERT_NE(f, nullptr);
  long pid = -1, ppid = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::sscanf(line, "Pid: %ld", &pid);
    std::sscanf(line, "PPid: %ld", &ppid);
  }
  std::fclose(f);
  EXPECT_EQ(long(id()), pid);
  EXPECT_EQ(long(parent_id()), ppid);
  auto o = Command("/bin/sh").args({"-c", "echo $PPID"}).output();
  ASSERT_TRUE(o.is_ok()) << failure(o);
  EXPECT_EQ(text(o.value().std_out), std::to_string(id()) + "\n");
}

TEST(ExitStatus, CodesSignalsAndTexts) {
  struct Case {
    std::int32_t raw;
    std::optional<std::int32_t> code, signal;
    bool success;
    const char* display;
  };
  // A wait status keeps the exit code in bits 8 to 15 and the signal in the low seven bits. So 3
  // << 8 is code 3, and 0x80 | 6 is 134, whose low seven bits give signal 6. A death by signal has
  // no code at all, not code 0.
  const Case cases[] = {
      {0, 0, std::nullopt, true, "exit code: 0"},
      {3 << 8, 3, std::nullopt, false, "exit code: 3"},
      {255 << 8, 255, std::nullopt, false, "exit code: 255"},
      {9, std::nullopt, 9, false, "signal: 9"},
      {0x80 | 6, std::nullopt, 6, false, "signal: 6"}, // with the core-dump bit
  };
  for (const auto& c : cases) {
    const auto s = ExitStatus::from_raw(c.raw);
    EXPECT_EQ(s.code(), c.code) << c.raw;
    EXPECT_EQ(s.signal(), c.signal) << c.raw;
    EXPECT_EQ(s.success(), c.success) << c.raw;
    EXPECT_EQ(display(s), c.display);
  }
  // 768 is 3 << 8: Debug prints the raw status, while Display prints the decoded code.
  EXPECT_EQ(debug(ExitStatus::from_raw(768)), "ExitStatus(ExitStatus(768))");
  EXPECT_EQ(debug(ExitCode::FAILURE), "ExitCode(1)");
  EXPECT_EQ(ExitCode::SUCCESS.to_i32(), 0);
}

TEST(Command, DebugFormsAndQueries) {
  Command ls("ls");
  ls.args({"-l", "a b"});
  EXPECT_EQ(debug(ls), "\"ls\" \"-l\" \"a b\"");
  ls.arg0("lister");
  EXPECT_EQ(debug(ls), "[\"ls\"] \"lister\" \"-l\" \"a b\"");
  EXPECT_EQ(debug(ls.get_args()), "CommandArgs { inner: [\"-l\", \"a b\"] }");
  EXPECT_EQ(ls.get_program(), ffi::OsStr("ls"));
  ls.env("B", "2").env_remove("A");
  EXPECT_EQ(debug(ls.get_envs()), "CommandEnvs { iter: [(\"A\", None), (\"B\", Some(\"2\"))] }");
  EXPECT_FALSE(ls.get_current_dir().has_value());
  ls.current_dir("/tmp");
  EXPECT_EQ(ls.get_current_dir(), std::optional<ffi::OsStr>("/tmp"));
  // After env_clear a removal deletes the entry instead of recording it.
  ls.env_clear().env_remove("B");
  EXPECT_EQ(ls.get_envs().len(), 0u);
  EXPECT_EQ(debug(Stdio::piped()), "Stdio { .. }");

  auto child = Command("/bin/true").std_in(Stdio::piped()).std_out(Stdio::piped()).spawn().unwrap();
  EXPECT_EQ(
      debug(child),
      "Child { stdin: Some(ChildStdin { .. }), stdout: Some(ChildStdout { .. }), stderr: None }");
  EXPECT_TRUE(child.wait().unwrap().success());

  Output text{ExitStatus::from_raw(0), Vec<std::uint8_t>{'h', 'i'}, Vec<std::uint8_t>{0xff, 1}};
  EXPECT_EQ(debug(text),
            "Output { status: ExitStatus(ExitStatus(0)), stdout: \"hi\", stderr: [255, 1] }");
}

TEST(Command, NulBytesFailBeforeAnythingStarts) {
  // The length is passed by hand because a plain C string would end at the first NUL:
  // "/bin/t\0rue" is 6 + 1 + 3 = 10 bytes.
  auto with_nul = [](const char* s, usize n) { return ffi::OsStr(std::string_view(s, n)); };
  struct Case {
    const char* what;
    Command cmd;
  };
  std::vector<Case> cases;
  // NOLINTBEGIN(bugprone-string-literal-with-embedded-nul): the length is passed beside it
  cases.push_back({"program", Command(with_nul("/bin/t\0rue", 10))});
  cases.push_back({"argument", std::move(Command("/bin/true").arg(with_nul("a\0b", 3)))});
  cases.push_back({"key", std::move(Command("/bin/true").env(with_nul("K\0", 2), "v"))});
  cases.push_back({"value", std::move(Command("/bin/true").env("K", with_nul("v\0", 2)))});
  cases.push_back({"dir", std::move(Command("/bin/true").current_dir(with_nul("/\0", 2)))});
  // NOLINTEND(bugprone-string-literal-with-embedded-nul)
  EXPECT_EQ(cases[0].cmd.get_program(), ffi::OsStr("<string-with-nul>"));
  for (auto& c : cases) {
    const char* expected = "InvalidInput: nul byte found in provided data";
    EXPECT_EQ(failure(c.cmd.spawn()), expected) << c.what;
    EXPECT_EQ(failure(c.cmd.output()), expected) << c.what;
    EXPECT_EQ(failure(c.cmd.status()), expected) << c.what;
    // A successful exec would replace the test process itself, so it has nothing but an error to
    // return.
    EXPECT_EQ(display(c.cmd.exec()), "nul byte found in provided data") << c.what;
    // No child was ever created.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.what;
    // With a running child waitpid would return 0, and with a finished one its id. ECHILD tells
    // "no children" apart from other failures of the call.
    EXPECT_EQ(errno, ECHILD) << c.what;
  }
}

TEST(Command, ChildFailuresReachTheParent) {
  for (bool fork_path : {false, true}) {
    ForkPath force(fork_path);
    auto r = Command("/nonexistent/program").spawn();
    ASSERT_TRUE(r.is_err()) << fork_path;
    EXPECT_EQ(r.error().kind(), io::ErrorKind::NotFound) << fork_path;
    EXPECT_EQ(r.error().raw_os_error(), std::optional<std::int32_t>(ENOENT)) << fork_path;
    // A bare name with the search path removed goes through fork + execvp.
    auto bare = Command("no-such-program-here").env_remove("PATH").spawn();
    // A spawn that wrongly succeeded is mapped to Other, so the check fails without reading an
    // error that is not there.
    EXPECT_EQ(bare.is_err() ? bare.error().kind() : io::ErrorKind::Other, io::ErrorKind::NotFound);
  }
  // /bin/true exists and would succeed, so EACCES can come only from the hook, which runs in the
  // child before the program is loaded.
  auto hook =
      Command("/bin/true")
          .pre_exec([]() -> io::Result<void> { return Err(io::Error::from_raw_os_error(EACCES)); })
          .status();
  EXPECT_EQ(hook.is_err() ? hook.error().raw_os_error() : std::nullopt,
            std::optional<std::int32_t>(EACCES));
  // The program exists, so NotFound here is about the directory.
  auto bad_dir = Command("/bin/true").current_dir("/nonexistent-dir").status();
  EXPECT_EQ(bad_dir.is_err() ? bad_dir.error().kind() : io::ErrorKind::Other,
            io::ErrorKind::NotFound);
}

TEST(Command, WhatTheChildSees) {
  for (bool fork_path : {false, true}) {
    ForkPath force(fork_path);
    auto env = Command(prog("process_child").c_str())
                   .arg("env")
                   .env_clear()
                   .env("A", "1")
                   .output()
                   .unwrap();
    EXPECT_EQ(text(env.std_out), "A=1\n") << fork_path;

    setenv("TAVO_PROCESS_TEST", "inherited", 1);
    auto changed = Command(prog("process_child").c_str())
                       .arg("env")
                       .env("TAVO_PROCESS_ADDED", "x")
                       .env_remove("TAVO_PROCESS_TEST")
                       .output()
                       .unwrap();
    const std::string seen = text(changed.std_out);
    EXPECT_NE(seen.find("TAVO_PROCESS_ADDED=x\n"), std::string::npos) << fork_path;
    EXPECT_EQ(seen.find("TAVO_PROCESS_TEST="), std::string::npos) << fork_path;
    auto kept = Command(prog("process_child").c_str()).arg("env").output().unwrap();
    EXPECT_NE(text(kept.std_out).find("TAVO_PROCESS_TEST=inherited\n"), std::string::npos);
    unsetenv("TAVO_PROCESS_TEST");

    auto pwd = Command(prog("process_child").c_str()).arg("pwd").current_dir("/").output().unwrap();
    EXPECT_EQ(text(pwd.std_out), "/\n") << fork_path;

    // output() gives the child an empty standard input unless one was set.
    auto empty = Command(prog("process_child").c_str()).arg("stdin").output().unwrap();
    EXPECT_EQ(text(empty.std_out), "0\n") << fork_path;
    auto fed = Command(prog("process_child").c_str())
                   .arg("stdin")
                   .std_in(Stdio::piped())
                   .std_out(Stdio::piped())
                   .spawn()
                   .unwrap();
    ASSERT_TRUE(fed.std_in
                    ->write_all(std::span<const std::uint8_t>(
                        reinterpret_cast<const std::uint8_t*>("12345"), 5))
                    .is_ok());
    auto fed_out = std::move(fed).wait_with_output().unwrap();
    EXPECT_EQ(text(fed_out.std_out), "5\n") << fork_path;

    // One child's output pipe as another's input.
    auto first = Command("/bin/echo").arg("piped along").std_out(Stdio::piped()).spawn().unwrap();
    auto second = Command(prog("process_child").c_str())
                      .arg("stdin")
                      .std_in(Stdio(std::move(*first.std_out)))
                      .output()
                      .unwrap();
    EXPECT_EQ(text(second.std_out), "12\n") << fork_path;
    EXPECT_TRUE(first.wait().unwrap().success());

    // A file as the child's standard output and then as its standard input.
    const std::string path =
        ::testing::TempDir() + "tavo_process_stdio_file_" + std::to_string(getpid());
    auto to_file = Command("/bin/echo")
                       .arg("into a file")
                       .std_out(Stdio(fs::File::create(path.c_str()).unwrap()))
                       .status()
                       .unwrap();
    EXPECT_TRUE(to_file.success());
    auto from_file = Command(prog("process_child").c_str())
                         .arg("stdin")
                         .std_in(Stdio(fs::File::open(path.c_str()).unwrap()))
                         .output()
                         .unwrap();
    EXPECT_EQ(text(from_file.std_out), "12\n") << fork_path;
    std::remove(path.c_str());

    // Our own standard output as the child's standard error: duplicated before use.
    auto dup_out = Command("/bin/sh")
                       .args({"-c", "echo to-err >&2"})
                       .std_err(Stdio::from_fd(io::FileDesc(dup(1))))
                       .status()
                       .unwrap();
    EXPECT_TRUE(dup_out.success());
  }
}

TEST(Command, OutputDrainsBothPipes) {
  constexpr usize N = 1 << 20;
  for (bool fork_path : {false, true}) {
    ForkPath force(fork_path);
    auto o = Command(prog("process_child").c_str()).args({"flood", "1048576"}).output().unwrap();
    EXPECT_TRUE(o.status.success());
    ASSERT_EQ(o.std_out.len(), N);
    ASSERT_EQ(o.std_err.len(), N);
    EXPECT_EQ(text(o.std_out), std::string(N, 'o'));
    EXPECT_EQ(text(o.std_err), std::string(N, 'e'));
  }
}

TEST(Child, KillWaitAndTheCachedStatus) {
  auto child = Command(prog("process_child").c_str()).arg("sleep").spawn().unwrap();
  EXPECT_GT(child.id(), 0u);
  // The child is still sleeping, so try_wait has to return an empty value at once instead of
  // blocking.
  EXPECT_FALSE(child.try_wait().unwrap().has_value());
  ASSERT_TRUE(child.kill().is_ok());
  const auto s = child.wait().unwrap();
  EXPECT_EQ(s.signal(), std::optional<std::int32_t>(SIGKILL));
  EXPECT_EQ(display(s), "signal: 9");
  // After a wait the system may give the same id to an unrelated process, so kill must be refused
  // from the stored status and not sent.
  EXPECT_EQ(failure(child.kill()), "InvalidInput: invalid argument: can't kill an exited process");
  // Cached: the process is gone, so a real wait would fail.
  EXPECT_EQ(child.try_wait().unwrap(), std::optional<ExitStatus>(s));
  EXPECT_EQ(child.wait().unwrap(), s);

  auto three = Command("/bin/sh").args({"-c", "exit 3"}).status().unwrap();
  EXPECT_EQ(display(three), "exit code: 3");
  EXPECT_FALSE(three.success());
}

TEST(Child, SigpipeIsBackAtItsDefault) {
  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old);
  for (bool fork_path : {false, true}) {
    ForkPath force(fork_path);
    auto child = Command(prog("process_child").c_str())
                     .arg("sigpipe")
                     .std_out(Stdio::piped())
                     .spawn()
                     .unwrap();
    child.std_out.reset();
    EXPECT_EQ(child.wait().unwrap().signal(), std::optional<std::int32_t>(SIGPIPE)) << fork_path;
  }
  sigaction(SIGPIPE, &old, nullptr);
}

// The lister prints every descriptor above 2 it was started with.
std::string leaked(bool fork_path) {
  ForkPath force(fork_path);
  auto o = Command(prog("net_fds").c_str()).output().unwrap();
  return text(o.std_out);
}

TEST(Child, NoDescriptorLeaksIntoChildren) {
  const std::string baseline = leaked(false);
  std::atomic<bool> stop{false};
  std::vector<std::thread> makers;
  makers.emplace_back([&] {
    while (!stop.load()) {
      int p[2];
      if (pipe2(p, O_CLOEXEC) == 0) {
        close(p[0]);
        close(p[1]);
      }
    }
  });
  makers.emplace_back([&] {
    while (!stop.load()) {
      int s[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) == 0) {
        close(s[0]);
        close(s[1]);
      }
    }
  });
  // The library's own pipes, made for other children at the same moment.
  makers.emplace_back([&] {
    for (int i = 0; i < 1000 && !stop.load(); ++i)
      (void)Command("/bin/true").std_out(Stdio::piped()).std_err(Stdio::null()).status();
  });
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(leaked(false), baseline);
    EXPECT_EQ(leaked(true), baseline);
  }
  stop.store(true);
  for (auto& t : makers) t.join();
}

TEST(Child, StreamsForTheChildAvoidAClosedStandardTrio) {
  for (const char* path : {"spawn", "fork"}) {
    // The closing of 0 to 2 is left to a helper process, since doing it here would cut off the
    // test's own output. The helper reports through its exit status.
    auto s = Command(prog("process_child").c_str()).args({"closed-std", path}).status().unwrap();
    EXPECT_TRUE(s.success()) << path << ": " << display(s);
  }
}

TEST(Child, StraceShowsTheSpawnPath) {
  if (!tavo::test::strace_works()) GTEST_SKIP() << "strace cannot trace here";
  for (bool fork_path : {false, true}) {
    // LeakSanitizer cannot run under ptrace.
    // A process group is set on the posix_spawn path too.
    for (const char* mode : {"spawn", "spawn-group"}) {
      SCOPED_TRACE(mode);
      auto o = Command("strace")
                   .env("ASAN_OPTIONS", "detect_leaks=0")
                   .args({"-f", "-e", "trace=clone,clone3,fork,vfork,setpgid", "-o", "/dev/stderr"})
                   .arg(prog("process_child").c_str())
                   .args({mode, fork_path ? "fork" : "spawn"})
                   .output()
                   .unwrap();
      const std::string trace = text(o.std_err);
      if (!o.status.success() && trace.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "strace cannot trace here: " << trace;
      ASSERT_TRUE(o.status.success()) << trace;
      EXPECT_EQ(trace.find("CLONE_VM|CLONE_VFORK") != std::string::npos, !fork_path) << trace;
      EXPECT_EQ(trace.find("setpgid(0, 0)") != std::string::npos,
                std::string(mode) == "spawn-group")
          << trace;
    }
  }
}

// A process's state letter and process group from /proc/<pid>/stat ("pid (comm) S ppid pgrp ...",
// the name possibly holding spaces and parentheses); state '-' once the process is gone.
struct ProcStat {
  char state = '-';
  long pgrp = -1;
};
ProcStat proc_stat(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  ProcStat st;
  if (!std::getline(f, line)) return st;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return st;
  long ppid = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &st.state, &ppid, &st.pgrp) != 3)
    return ProcStat{};
  return st;
}
bool gone(long pid) {
  const char s = proc_stat(pid).state;
  return s == '-' || s == 'Z' || s == 'X';
}
// Polls until the process is gone or a generous deadline passes (so a fault fails, not hangs).
bool ends(long pid) {
  for (int i = 0; i < 3000 && !gone(pid); ++i) usleep(10000);
  return gone(pid);
}

// A shell in a group of its own that starts a long sleep in the background, reports its pid on
// the first line of its output and waits for it.
struct Family {
  Child shell;
  long grandchild = 0;
};
Family start_family(std::optional<std::int32_t> group) {
  Command c("/bin/sh");
  c.args({"-c", "sleep 60 & echo $!; wait"}).std_out(Stdio::piped());
  if (group) c.process_group(*group);
  Family f{c.spawn().unwrap(), 0};
  std::string line;
  std::uint8_t b = 0;
  while (f.shell.std_out->read({&b, 1}).unwrap() == 1 && b != '\n') line += char(b);
  f.grandchild = std::atol(line.c_str());
  return f;
}

TEST(Child, ProcessGroupsReachTheGrandchildren) {
  for (bool fork_path : {false, true}) {
    SCOPED_TRACE(fork_path ? "fork" : "spawn");
    ForkPath force(fork_path);
    Family f = start_family(0);
    const long leader = f.shell.id();
    ASSERT_GT(f.grandchild, 0);
    EXPECT_EQ(f.shell.process_group(), std::optional<std::uint32_t>(f.shell.id()));
    EXPECT_EQ(proc_stat(leader).pgrp, leader);
    EXPECT_EQ(proc_stat(f.grandchild).pgrp, leader);
    EXPECT_NE(long(getpgrp()), leader);
    // Another child may join the group.
    auto joined = Command("/bin/sh")
                      .args({"-c", "exec sleep 60"})
                      .process_group(static_cast<std::int32_t>(leader))
                      .spawn();
    ASSERT_TRUE(joined.is_ok()) << failure(joined);
    EXPECT_EQ(proc_stat(joined.value().id()).pgrp, leader);
    EXPECT_EQ(joined.value().process_group(), std::optional<std::uint32_t>(leader));

    ASSERT_TRUE(f.shell.signal_group(SIGKILL).is_ok());
    EXPECT_EQ(f.shell.wait().unwrap().signal(), std::optional<std::int32_t>(SIGKILL));
    EXPECT_EQ(joined.value().wait().unwrap().signal(), std::optional<std::int32_t>(SIGKILL));
    EXPECT_TRUE(ends(f.grandchild));
    // Nothing holds the pipe now: the reader sees its end instead of hanging.
    Vec<std::uint8_t> rest;
    EXPECT_EQ(f.shell.std_out->read_to_end(rest).unwrap(), 0u);
  }
}

TEST(Child, KillSparesTheGrandchildrenAndTheGroupOutlivesTheChild) {
  Family f = start_family(0);
  ASSERT_GT(f.grandchild, 0);
  ASSERT_TRUE(f.shell.kill().is_ok());
  EXPECT_EQ(f.shell.wait().unwrap().signal(), std::optional<std::int32_t>(SIGKILL));
  // The sleep runs on (reparented), still in the group, after the shell was reaped.
  EXPECT_FALSE(gone(f.grandchild));
  EXPECT_EQ(proc_stat(f.grandchild).pgrp, long(f.shell.id()));
  EXPECT_EQ(failure(f.shell.signal(SIGTERM)),
            "InvalidInput: invalid argument: can't kill an exited process");
  ASSERT_TRUE(f.shell.signal_group(SIGTERM).is_ok());
  EXPECT_TRUE(ends(f.grandchild));
}

TEST(Child, SignalsAndTheirErrors) {
  auto child = Command(prog("process_child").c_str()).arg("sleep").spawn().unwrap();
  EXPECT_EQ(child.process_group(), std::nullopt);
  EXPECT_EQ(failure(child.signal_group(SIGKILL)),
            "InvalidInput: the child was not started in a process group of its own");
  EXPECT_TRUE(child.signal(0).is_ok());
  EXPECT_EQ(proc_stat(child.id()).pgrp, long(getpgrp()));
  ASSERT_TRUE(child.signal(SIGTERM).is_ok());
  EXPECT_EQ(child.wait().unwrap().signal(), std::optional<std::int32_t>(SIGTERM));
  EXPECT_EQ(failure(child.signal(0)),
            "InvalidInput: invalid argument: can't kill an exited process");
  // A group that does not exist: the start fails on both paths, with the child's EPERM.
  for (bool fork_path : {false, true}) {
    ForkPath force(fork_path);
    // Above any process id the system hands out (pid_max is at most 2^22).
    auto r = Command("/bin/true").process_group(0x7fffffff).spawn();
    EXPECT_EQ(failure(r), "PermissionDenied: Operation not permitted (os error 1)") << fork_path;
  }
}

} // namespace
} // namespace tavo::process
