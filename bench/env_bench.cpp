// Reading one present environment variable: env::var (lock, getenv, UTF-8 check, owned copy)
// beside the same work done by hand: getenv under a std::mutex, the value checked with
// simdjson's validate_utf8 (the UTF-8 peer of bench/utf8_bench.cpp), copied into a std::string.
// The bare getenv + copy under the mutex, which checks nothing, stays as the yardstick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <simdjson.h>

#include <tavo/env.hpp>

namespace {

constexpr const char* VALUE = "/usr/local/bin:/usr/bin";

void env_var_present_tavo(benchmark::State& s) {
  setenv("TAVO_BENCH_VAR", VALUE, 1);
  for (auto _ : s) {
    auto v = tavo::env::var("TAVO_BENCH_VAR");
    benchmark::DoNotOptimize(v);
  }
}
void env_var_present_getenv_utf8(benchmark::State& s) {
  setenv("TAVO_BENCH_VAR", VALUE, 1);
  static std::mutex lock;
  for (auto _ : s) {
    // An error stands for ours: not present, or present but not UTF-8.
    std::string v;
    bool ok = false;
    {
      std::lock_guard<std::mutex> g(lock);
      if (const char* p = std::getenv("TAVO_BENCH_VAR")) {
        const std::size_t n = std::strlen(p);
        if (simdjson::validate_utf8(p, n)) {
          v.assign(p, n);
          ok = true;
        }
      }
    }
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(v);
  }
}
void env_var_present_getenv(benchmark::State& s) {
  setenv("TAVO_BENCH_VAR", VALUE, 1);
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
BENCHMARK(env_var_present_getenv_utf8)->Name("env_var_present/peer_glibc_simdjson");
BENCHMARK(env_var_present_getenv)->Name("env_var_present/ref_glibc");

} // namespace
