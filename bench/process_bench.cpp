// Starting children: spawn and wait of /bin/true beside posix_spawnp called directly, and
// output() of 16 MiB through sh beside popen of the same command read to its end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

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

constexpr const char* FLOOD = "head -c 16777216 /dev/zero";

void process_output_tavo(benchmark::State& s) {
  for (auto _ : s) {
    auto o = tavo::process::Command("/bin/sh").args({"-c", FLOOD}).output().unwrap();
    benchmark::DoNotOptimize(o.stdout_.len());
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

} // namespace

BENCHMARK(process_spawn_wait_tavo)->Name("process_spawn_wait/tavo")->UseRealTime();
BENCHMARK(process_spawn_wait_posix_spawn)
    ->Name("process_spawn_wait/peer_posix_spawn")
    ->UseRealTime();
BENCHMARK(process_output_tavo)->Name("process_output_16m/tavo")->UseRealTime();
BENCHMARK(process_output_popen)->Name("process_output_16m/peer_popen")->UseRealTime();
