// Runs a test program (tests/programs/<name>.cpp, built as prog_<name>) as a child process and
// collects its exit status, standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavo::test {

struct Outcome {
  int status = 0;
  std::string out;
  std::string err;
};

struct ChildOptions {
  bool close_stderr = false;  // start with descriptor 2 closed (out is still collected)
  bool close_all_std = false; // start with descriptors 0, 1 and 2 closed (nothing collected)
  // NAME=value entries added to the child's environment; an existing ASAN_OPTIONS or
  // TSAN_OPTIONS is extended.
  std::vector<std::string> env;
  // Processors the child is started on (its affinity mask, set before exec); empty: the parent's.
  std::vector<int> cpus = {};
};

// Sanitizer runtimes install their own SIGSEGV/SIGBUS handlers and alternate stacks; a child
// that tests the library's own handler runs with those turned off (the address and the thread
// sanitizer read the same flags, each from its own variable).
inline std::vector<std::string> without_sanitizer_segv() {
  return {"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:use_sigaltstack=0:detect_leaks=0",
          "TSAN_OPTIONS=handle_segv=0:handle_sigbus=0:use_sigaltstack=0"};
}

// Reads a child's standard output and error (either descriptor may be -1: not read) until both
// are at end of file, then closes them. Both at once, so a full pipe cannot stall the child.
inline void read_until_closed(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* dest[2] = {&out, &err};
  int open_fds = (out_fd >= 0) + (err_fd >= 0);
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed";
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        dest[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
}

// The path of a test program: tests/programs/<name>.cpp is built as prog_<name>.
inline std::string program_path(const std::string& name) {
  // Appended in place: g++ 12 warns falsely (-Warray-bounds) on the inlined operator+ chain.
  std::string path = TAVO_TEST_PROGRAMS_DIR;
  path += "/prog_";
  path += name;
  return path;
}

// Whether strace can trace a child here (it is installed and ptrace is allowed); a test that reads
// a trace skips otherwise.
inline bool strace_works() {
  static const bool ok = std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
  return ok;
}

// The shell command running `command` under strace -f -qq with the trace written to `log`.
// LeakSanitizer cannot run under ptrace, so the child runs without it.
inline std::string traced_command(const std::string& log, const std::string& command) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -qq -o " + log + " " + command;
}

inline Outcome run_program(const char* name, std::vector<std::string> args,
                           const ChildOptions& opt) {
  std::string path = program_path(name);
  std::vector<char*> argv{path.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // No core files from expected aborts.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const std::string& e : opt.env) {
      const auto eq = e.find('=');
      std::string key = e.substr(0, eq), value = e.substr(eq + 1);
      const char* old = getenv(key.c_str());
      if ((key == "ASAN_OPTIONS" || key == "TSAN_OPTIONS") && old && *old)
        value = std::string(old) + ":" + value;
      setenv(key.c_str(), value.c_str(), 1);
    }
    if (!opt.cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (const int cpu : opt.cpus) CPU_SET(cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    dup2(out[1], 1);
    if (opt.close_stderr || opt.close_all_std)
      close(2);
    else
      dup2(err[1], 2);
    if (opt.close_all_std) {
      close(0);
      close(1);
    }
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  close(out[1]);
  close(err[1]);
  Outcome o;
  read_until_closed(out[0], err[0], o.out, o.err);
  EXPECT_EQ(waitpid(pid, &o.status, 0), pid);
  return o;
}

inline Outcome run_program(const char* name, std::vector<std::string> args,
                           bool close_stderr = false) {
  ChildOptions opt;
  opt.close_stderr = close_stderr;
  return run_program(name, std::move(args), opt);
}

inline Outcome run_program(const char* name, const char* arg, bool close_stderr = false) {
  return run_program(name, std::vector<std::string>{arg}, close_stderr);
}

inline bool died_by_abort(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
}

inline bool died_by(int status, int sig) {
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

inline bool exited_with(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

} // namespace tavo::test
