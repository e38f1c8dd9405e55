// Reading one present environment variable: env::var (lock, getenv, owned copy, UTF-8 check)
// beside getenv under a std::mutex copied into a std::string.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include <tavo/env.hpp>

namespace {

void env_var_present_tavo(benchmark::State& s) {
  setenv("TAVO_BENCH_VAR", "/usr/local/bin:/usr/bin", 1);
  for (auto _ : s) {
    auto v = tavo::env::var("TAVO_BENCH_VAR");
    benchmark::DoNotOptimize(v);
  }
}
void env_var_present_getenv(benchmark::State& s) {
  setenv("TAVO_BENCH_VAR", "/usr/local/bin:/usr/bin", 1);
  static std::mutex lock;
  for (auto _ : s) {
    std::string v;
    {
      std::lock_guard<std::mutex> g(lock);
      if (const char* p = std::getenv("TAVO_BENCH_VAR")) v = p;
    }
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(env_var_present_tavo)->Name("env_var_present/tavo");
BENCHMARK(env_var_present_getenv)->Name("env_var_present/peer_glibc");

} // namespace
