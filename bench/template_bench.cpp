// Expanding a short template with three arguments (text, an integer with a width, a hexadecimal
// integer) into a fixed-size buffer: libtavo's engine beside {fmt}'s format_to.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstring>
#include <random>
#include <vector>

#include <tavo/fmt.hpp>

#include "support.hpp"

using namespace tavo::literals;

namespace {

using tavo::bench::FixedSink;

using tavo::bench::Row;
using tavo::bench::rows;

void template3_tavo(benchmark::State& st) {
  auto data = rows();
  FixedSink sink;
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    sink.clear();
    auto res =
        tavo::fmt::write_to(sink, "{} has {:>5} items ({:#x})\n"_f, r.name, r.count, r.flags);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(sink.data());
  }
}

void template3_fmt(benchmark::State& st) {
  auto data = rows();
  char buf[256];
  tavo::usize i = 0;
  for (auto _ : st) {
    const Row& r = data[i++ & 1023];
    auto res =
        fmt::format_to_n(buf, sizeof buf, "{} has {:>5} items ({:#x})\n", r.name, r.count, r.flags);
    benchmark::DoNotOptimize(res);
    benchmark::DoNotOptimize(buf);
  }
}

} // namespace

BENCHMARK(template3_tavo)->Name("template3/tavo");
BENCHMARK(template3_fmt)->Name("template3/peer_fmt");
