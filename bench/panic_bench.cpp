// Catching panics beside C++ exceptions. catch_unwind_ok: catch_unwind around a function that
// returns normally, beside a C++ try block, with the direct call as the yardstick (ref_direct).
// panic_caught: a panic raised `depth` frames below catch_unwind (the silent hook installed, so
// no report is printed) beside a C++ throw/catch over the same frames.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include <tavo/panic/runtime.hpp>

namespace {

__attribute__((noinline)) int work(int x) {
  benchmark::DoNotOptimize(x);
  return x + 1;
}

void catch_unwind_ok_tavo(benchmark::State& s) {
  int x = 0;
  for (auto _ : s) {
    auto r = tavo::panic::catch_unwind([&] { return work(x); });
    x = r.value();
  }
  benchmark::DoNotOptimize(x);
}
void catch_unwind_ok_direct(benchmark::State& s) {
  int x = 0;
  for (auto _ : s) x = work(x);
  benchmark::DoNotOptimize(x);
}
void catch_unwind_ok_cxx(benchmark::State& s) {
  int x = 0;
  for (auto _ : s) {
    try {
      x = work(x);
    } catch (...) {
      x = -1;
    }
  }
  benchmark::DoNotOptimize(x);
}
BENCHMARK(catch_unwind_ok_tavo)->Name("catch_unwind_ok/tavo");
BENCHMARK(catch_unwind_ok_direct)->Name("catch_unwind_ok/ref_direct");
BENCHMARK(catch_unwind_ok_cxx)->Name("catch_unwind_ok/peer_cxx_try");

// `depth` frames, each kept (no inlining, no tail call), the innermost failing. The only way
// out is the panic, which g++ reports as infinite recursion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int descend_panic(int depth) {
  if (depth <= 1) TAVO_PANIC("boom");
  const int r = descend_panic(depth - 1);
  benchmark::DoNotOptimize(r);
  return r + 1;
}
#pragma GCC diagnostic pop
__attribute__((noinline)) int descend_throw(int depth) {
  if (depth <= 1) throw std::runtime_error("boom");
  const int r = descend_throw(depth - 1);
  benchmark::DoNotOptimize(r);
  return r + 1;
}

void panic_caught_tavo(benchmark::State& s) {
  tavo::panic::set_hook([](const tavo::PanicInfo&) {});
  const int depth = static_cast<int>(s.range(0));
  for (auto _ : s) {
    auto r = tavo::panic::catch_unwind([&] { return descend_panic(depth); });
    benchmark::DoNotOptimize(r.is_err());
  }
  (void)tavo::panic::take_hook();
}
void panic_caught_cxx(benchmark::State& s) {
  const int depth = static_cast<int>(s.range(0));
  for (auto _ : s) {
    bool caught = false;
    try {
      benchmark::DoNotOptimize(descend_throw(depth));
    } catch (const std::exception&) {
      caught = true;
    }
    benchmark::DoNotOptimize(caught);
  }
}
BENCHMARK(panic_caught_tavo)->Name("panic_caught/tavo")->Arg(1)->Arg(10);
BENCHMARK(panic_caught_cxx)->Name("panic_caught/peer_cxx")->Arg(1)->Arg(10);

} // namespace
