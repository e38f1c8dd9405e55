// Hashing a run of bytes as a hash map does: our SipHash-1-3 hasher built by a RandomState, beside
// std::hash<std::string_view> and absl::Hash, which are faster and keyless or weakly keyed (they
// are here for scale, not as equals). Reported with TSC cycles per byte. Then the cached CPU
// feature query beside the compiler's __builtin_cpu_supports.
#include <benchmark/benchmark.h>

#include <functional>
#include <string_view>
#include <vector>

#include <x86intrin.h>

#include <absl/hash/hash.h>

#include <tavo/detect.hpp>
#include <tavo/hash.hpp>

namespace {

std::vector<char> text(std::size_t n) {
  std::vector<char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = char('a' + (i * 7) % 26);
  return v;
}

template <class F>
void run_hash(benchmark::State& s, F hash) {
  const std::vector<char> buf = text(std::size_t(s.range(0)));
  const std::string_view sv(buf.data(), buf.size());
  const unsigned long long start = __rdtsc();
  for (auto _ : s) {
    benchmark::DoNotOptimize(sv.data());
    benchmark::DoNotOptimize(hash(sv));
  }
  const double cycles = double(__rdtsc() - start);
  s.SetBytesProcessed(std::int64_t(s.iterations()) * s.range(0));
  s.counters["cycles_per_byte"] = cycles / (double(s.iterations()) * double(s.range(0)));
}

void hash_bytes_tavo(benchmark::State& s) {
  const tavo::hash::RandomState state;
  run_hash(s, [&](std::string_view v) {
    tavo::hash::DefaultHasher h = state.build_hasher();
    h.write(v.data(), v.size());
    return h.finish();
  });
}
void hash_bytes_std(benchmark::State& s) {
  run_hash(s, [](std::string_view v) { return std::hash<std::string_view>{}(v); });
}
void hash_bytes_absl(benchmark::State& s) {
  run_hash(s, [](std::string_view v) { return absl::Hash<std::string_view>{}(v); });
}
BENCHMARK(hash_bytes_tavo)->Name("hash_bytes/tavo")->Arg(8)->Arg(64)->Arg(4096);
BENCHMARK(hash_bytes_std)->Name("hash_bytes/peer_std")->Arg(8)->Arg(64)->Arg(4096);
BENCHMARK(hash_bytes_absl)->Name("hash_bytes/peer_absl")->Arg(8)->Arg(64)->Arg(4096);

// Both sides reload their word every time: ClobberMemory stops the compiler from keeping the
// answer of the first iteration.
void cpu_feature_query_tavo(benchmark::State& s) {
  for (auto _ : s) {
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(tavo::detect::is_x86_feature_detected("avx2"));
  }
}
void cpu_feature_query_builtin(benchmark::State& s) {
  __builtin_cpu_init();
  for (auto _ : s) {
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(__builtin_cpu_supports("avx2"));
  }
}
BENCHMARK(cpu_feature_query_tavo)->Name("cpu_feature_query/tavo");
BENCHMARK(cpu_feature_query_builtin)->Name("cpu_feature_query/peer_builtin");

} // namespace
