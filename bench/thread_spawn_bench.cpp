// Starting a thread that returns a value and joining it: thread::spawn(...).join() beside
// std::thread with the value passed back through a captured variable.
#include <benchmark/benchmark.h>

#include <thread>

#include <tavo/thread/spawn.hpp>

namespace {

void thread_spawn_join_tavo(benchmark::State& s) {
  for (auto _ : s) {
    int v = tavo::thread::spawn([] { return 1; }).join().unwrap();
    benchmark::DoNotOptimize(v);
  }
}
void thread_spawn_join_std(benchmark::State& s) {
  for (auto _ : s) {
    int v = 0;
    std::thread t([&v] { v = 1; });
    t.join();
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(thread_spawn_join_tavo)->Name("thread_spawn_join/tavo")->UseRealTime();
BENCHMARK(thread_spawn_join_std)->Name("thread_spawn_join/peer_std")->UseRealTime();

} // namespace
