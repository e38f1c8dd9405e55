// Starting children: spawn and wait of /bin/true beside posix_spawnp called directly, and
// output() of 16 MiB through sh beside the same work done by hand (posix_spawn with standard
// input on /dev/null and standard output and error on two pipes, both read under poll until
// both close, then waitpid); popen of the same command read to its end, which leaves standard
// error alone, stays as the yardstick. The
// big-parent cases spawn the same way from a parent holding 100 MiB or 1 GiB of touched memory
// in small pages (so a fork would have page tables to copy): the plain spawn beside posix_spawnp,
// and a spawn with a pre-exec hook (which must fork) beside fork + execv. A spawn in a new
// process group (still posix_spawn) beside the plain spawn and beside posix_spawnp with
// POSIX_SPAWN_SETPGROUP; the pre-exec setpgid that callers wrote before (fork + exec) is the
// yardstick of what the group costs on the other path.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tavo/process.hpp>

extern "C" char** environ;

namespace {

void process_spawn_wait_tavo(benchmark::State& s) {
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true").status().unwrap();
    benchmark::DoNotOptimize(st);
  }
}
void process_spawn_wait_posix_spawn(benchmark::State& s) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : s) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0)
      s.SkipWithError("spawn");
    int st = 0;
    waitpid(pid, &st, 0);
    benchmark::DoNotOptimize(st);
  }
}

void process_spawn_group_tavo(benchmark::State& s) {
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true").process_group(0).status().unwrap();
    benchmark::DoNotOptimize(st);
  }
}
void process_spawn_group_plain(benchmark::State& s) {
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true").status().unwrap();
    benchmark::DoNotOptimize(st);
  }
}
void process_spawn_group_posix_spawn(benchmark::State& s) {
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  posix_spawnattr_setpgroup(&attrs, 0);
  posix_spawnattr_setflags(&attrs, POSIX_SPAWN_SETPGROUP);
  for (auto _ : s) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "/bin/true", nullptr, &attrs, argv, environ) != 0)
      s.SkipWithError("spawn");
    int st = 0;
    waitpid(pid, &st, 0);
    benchmark::DoNotOptimize(st);
  }
  posix_spawnattr_destroy(&attrs);
}
void process_spawn_group_pre_exec(benchmark::State& s) {
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true")
                  .pre_exec([]() -> tavo::io::Result<void> {
                    if (setpgid(0, 0) == -1) return tavo::Err(tavo::io::Error::last_os_error());
                    return {};
                  })
                  .status()
                  .unwrap();
    benchmark::DoNotOptimize(st);
  }
}

constexpr const char* FLOOD = "head -c 16777216 /dev/zero";

void process_output_tavo(benchmark::State& s) {
  for (auto _ : s) {
    auto o = tavo::process::Command("/bin/sh").args({"-c", FLOOD}).output().unwrap();
    benchmark::DoNotOptimize(o.std_out.len());
  }
}
void process_output_posix_spawn(benchmark::State& s) {
  static char buf[1 << 16];
  char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), const_cast<char*>(FLOOD),
                  nullptr};
  for (auto _ : s) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      s.SkipWithError("pipe2");
      break;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
      close(out[0]);
      close(err[0]);
      s.SkipWithError("posix_spawn");
      break;
    }
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    fcntl(err[0], F_SETFL, fcntl(err[0], F_GETFL) | O_NONBLOCK);
    std::string o, e;
    std::string* dst[2] = {&o, &e};
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_ends = 2;
    while (open_ends > 0) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        s.SkipWithError("poll");
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        for (;;) {
          const ssize_t n = read(fds[i].fd, buf, sizeof buf);
          if (n > 0) {
            dst[i]->append(buf, std::size_t(n));
            continue;
          }
          if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
          close(fds[i].fd); // the end, or an error
          fds[i].fd = -1;
          --open_ends;
          break;
        }
      }
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (o.size() != (16u << 20)) s.SkipWithError("short output");
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(o.size());
    benchmark::DoNotOptimize(e.size());
  }
}
void process_output_popen(benchmark::State& s) {
  static char buf[1 << 16];
  for (auto _ : s) {
    FILE* f = popen(FLOOD, "r");
    std::string out;
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    pclose(f);
    benchmark::DoNotOptimize(out.size());
  }
}

// `mib` MiB of private memory, every page written, for the life of the object.
class Ballast {
 public:
  explicit Ballast(std::size_t mib) : size_(mib << 20) {
    p_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p_ == MAP_FAILED) std::abort();
    // Small pages, as a heap grown piece by piece mostly has.
    (void)madvise(p_, size_, MADV_NOHUGEPAGE);
    const long page = sysconf(_SC_PAGESIZE);
    for (std::size_t i = 0; i < size_; i += std::size_t(page)) static_cast<char*>(p_)[i] = 1;
  }
  ~Ballast() { munmap(p_, size_); }
  Ballast(const Ballast&) = delete;
  Ballast& operator=(const Ballast&) = delete;

 private:
  void* p_;
  std::size_t size_;
};

void process_spawn_big_tavo(benchmark::State& s) {
  Ballast b(std::size_t(s.range(0)));
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true").status().unwrap();
    benchmark::DoNotOptimize(st);
  }
}
void process_spawn_big_posix_spawn(benchmark::State& s) {
  Ballast b(std::size_t(s.range(0)));
  process_spawn_wait_posix_spawn(s);
}

void process_spawn_big_hook_tavo(benchmark::State& s) {
  Ballast b(std::size_t(s.range(0)));
  for (auto _ : s) {
    auto st = tavo::process::Command("/bin/true")
                  .pre_exec([]() -> tavo::io::Result<void> { return {}; })
                  .status()
                  .unwrap();
    benchmark::DoNotOptimize(st);
  }
}
void process_spawn_big_hook_fork(benchmark::State& s) {
  Ballast b(std::size_t(s.range(0)));
  char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
  for (auto _ : s) {
    const pid_t pid = fork();
    if (pid == 0) {
      execv("/bin/true", argv);
      _exit(127);
    }
    if (pid < 0) s.SkipWithError("fork");
    int st = 0;
    waitpid(pid, &st, 0);
    benchmark::DoNotOptimize(st);
  }
}

} // namespace

BENCHMARK(process_spawn_big_tavo)
    ->Name("process_spawn_big_parent/tavo")
    ->Arg(100)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(process_spawn_big_posix_spawn)
    ->Name("process_spawn_big_parent/peer_posix_spawn")
    ->Arg(100)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(process_spawn_big_hook_tavo)
    ->Name("process_spawn_big_parent_hook/tavo")
    ->Arg(100)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(process_spawn_big_hook_fork)
    ->Name("process_spawn_big_parent_hook/peer_fork")
    ->Arg(100)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(process_spawn_wait_tavo)->Name("process_spawn_wait/tavo")->UseRealTime();
BENCHMARK(process_spawn_group_tavo)->Name("process_spawn_group/tavo")->UseRealTime();
BENCHMARK(process_spawn_group_plain)->Name("process_spawn_group/peer_plain_spawn")->UseRealTime();
BENCHMARK(process_spawn_group_posix_spawn)
    ->Name("process_spawn_group/peer_posix_spawn")
    ->UseRealTime();
BENCHMARK(process_spawn_group_pre_exec)
    ->Name("process_spawn_group/ref_pre_exec_setpgid")
    ->UseRealTime();
BENCHMARK(process_spawn_wait_posix_spawn)
    ->Name("process_spawn_wait/peer_posix_spawn")
    ->UseRealTime();
BENCHMARK(process_output_tavo)->Name("process_output_16m/tavo")->UseRealTime();
BENCHMARK(process_output_posix_spawn)->Name("process_output_16m/peer_posix_spawn")->UseRealTime();
BENCHMARK(process_output_popen)->Name("process_output_16m/ref_popen")->UseRealTime();
