// Sorting beside the C++ library and Boost: sort_unstable vs std::sort and boost's pdqsort, the
// stable sort vs std::stable_sort, on 10^6 u64 in six input shapes and on 10^5 strings. Each
// iteration sorts a fresh copy of the input (the copy is not timed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/sort/pdqsort/pdqsort.hpp>
#include <random>
#include <string>
#include <vector>

#include <tavo/sort.hpp>

namespace {
using tavo::usize;

// The values index SHAPE_NAMES and the cache in input_u64, and the registration loop counts
// through them, so a new shape needs its name at the same position and both 6s raised.
enum Shape { Random, Sorted, Reversed, Sawtooth, FewUnique, OrganPipe };
const char* const SHAPE_NAMES[] = {"random",   "sorted",     "reversed",
                                   "sawtooth", "few_unique", "organ_pipe"};

std::vector<std::uint64_t> make_u64(Shape s, usize n) {
  std::mt19937_64 rng(5);
  std::vector<std::uint64_t> v(n);
  for (usize i = 0; i < n; ++i) {
    switch (s) {
    case Random: v[i] = rng(); break;
    case Sorted: v[i] = i; break;
    case Reversed: v[i] = n - i; break;
    // Ramps of 0 to 999, one after another: 1000 of them for n = 1000000.
    case Sawtooth: v[i] = i % 1000; break;
    case FewUnique: v[i] = rng() % 8; break;
    // For n = 1000000 this climbs from 0 to 500000 at the middle and falls back to 1 at the last
    // index.
    case OrganPipe: v[i] = i < n / 2 ? i : n - i; break;
    }
  }
  return v;
}

std::vector<std::string> make_strings(usize n) {
  std::mt19937_64 rng(6);
  std::vector<std::string> v(n);
  for (auto& s : v) {
    s = std::to_string(rng());
    // Lengths run from 4 to 27: longer numbers lose their tail, shorter ones are padded with 'k'.
    s.resize(4 + rng() % 24, 'k');
  }
  return v;
}

template <class T, class F>
void run(benchmark::State& st, const std::vector<T>& input, F sort) {
  std::vector<T> v;
  for (auto _ : st) {
    st.PauseTiming();
    // The sort works in place, so without a new copy the second iteration would get sorted input.
    // `v` lives outside the loop, so later copies can reuse its storage.
    v = input;
    st.ResumeTiming();
    sort(v);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * input.size()));
}

const auto TAVO_UNSTABLE = [](auto& v) { tavo::slice::sort_unstable(v); };
const auto STD_SORT = [](auto& v) { std::sort(v.begin(), v.end()); };
const auto BOOST_PDQ = [](auto& v) { boost::sort::pdqsort(v.begin(), v.end()); };
const auto TAVO_STABLE = [](auto& v) { tavo::slice::sort(v); };
const auto STD_STABLE = [](auto& v) { std::stable_sort(v.begin(), v.end()); };

// Inputs are built once per shape and shared by the benchmarks of that shape.
const std::vector<std::uint64_t>& input_u64(Shape s) {
  static std::vector<std::uint64_t> inputs[6];
  // An empty vector means "not built yet". The build happens on a benchmark's first use of the
  // shape, before its timed loop, and is not synchronized, so these benchmarks must stay
  // single-threaded.
  if (inputs[s].empty()) inputs[s] = make_u64(s, 1000000);
  return inputs[s];
}
const std::vector<std::string>& input_strings() {
  static const auto v = make_strings(100000);
  return v;
}

template <class F>
void reg_u64(const std::string& name, Shape s, F f) {
  // `s` and `f` are captured by value because the lambda runs long after this function has
  // returned.
  benchmark::RegisterBenchmark(name.c_str(), [s, f](benchmark::State& st) {
    run(st, input_u64(s), f);
  })->Unit(benchmark::kMillisecond);
}
template <class F>
void reg_str(const std::string& name, F f) {
  benchmark::RegisterBenchmark(name.c_str(), [f](benchmark::State& st) {
    run(st, input_strings(), f);
  })->Unit(benchmark::kMillisecond);
}

// The initializer runs during static initialization, which registers the benchmarks as a side
// effect; the value itself is not used.
[[maybe_unused]] const int registered = [] {
  for (int s = 0; s < 6; ++s) {
    std::string shape = SHAPE_NAMES[s];
    reg_u64("sort_unstable_u64_" + shape + "/tavo", Shape(s), TAVO_UNSTABLE);
    reg_u64("sort_unstable_u64_" + shape + "/peer_std", Shape(s), STD_SORT);
    reg_u64("sort_unstable_u64_" + shape + "/peer_boost", Shape(s), BOOST_PDQ);
    reg_u64("sort_u64_" + shape + "/tavo", Shape(s), TAVO_STABLE);
    reg_u64("sort_u64_" + shape + "/peer_std", Shape(s), STD_STABLE);
  }
  reg_str("sort_unstable_str/tavo", TAVO_UNSTABLE);
  reg_str("sort_unstable_str/peer_std", STD_SORT);
  reg_str("sort_unstable_str/peer_boost", BOOST_PDQ);
  reg_str("sort_str/tavo", TAVO_STABLE);
  reg_str("sort_str/peer_std", STD_STABLE);
  return 0;
}();

} // namespace
