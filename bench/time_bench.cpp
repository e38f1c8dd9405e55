// Reading the monotonic clock: Instant::now beside std::chrono::steady_clock::now, and the
// difference of two readings as a Duration beside the same with chrono.
#include <benchmark/benchmark.h>

#include <chrono>

#include <tavo/time.hpp>

namespace {

void instant_now_tavo(benchmark::State& st) {
  for (auto _ : st) {
    tavo::time::Instant t = tavo::time::Instant::now();
    // Counts the reading as used, so the compiler cannot drop it as a dead value.
    benchmark::DoNotOptimize(t);
  }
}
void instant_now_std(benchmark::State& st) {
  for (auto _ : st) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(instant_now_tavo)->Name("instant_now/tavo");
BENCHMARK(instant_now_std)->Name("instant_now/peer_std");

void instant_elapsed_tavo(benchmark::State& st) {
  // Taken once, outside the loop, so an iteration covers one new clock reading and one
  // subtraction, not two readings.
  const tavo::time::Instant start = tavo::time::Instant::now();
  for (auto _ : st) {
    tavo::time::Duration d = start.elapsed();
    benchmark::DoNotOptimize(d);
  }
}
void instant_elapsed_std(benchmark::State& st) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    // The difference stays in the clock's own duration type; no duration_cast adds to the measured
    // work.
    auto d = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(instant_elapsed_tavo)->Name("instant_elapsed/tavo");
BENCHMARK(instant_elapsed_std)->Name("instant_elapsed/peer_std");

} // namespace
