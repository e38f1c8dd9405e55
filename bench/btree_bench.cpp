// The ordered map beside std::map and absl::btree_map, all with u64 keys and values: inserting
// 10^5 random keys into an empty map, finding random present keys, removing every key in random
// order, and iterating in order.
#include <benchmark/benchmark.h>

#include <absl/container/btree_map.h>
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <tavo/btree_map.hpp>

#include "support.hpp"

namespace {
using tavo::usize;
using tavo::bench::has;
using tavo::bench::put;
constexpr usize N = 100000;

// Built once, on the first call, by a lambda run at once; later calls return the same vector. The
// fixed seed gives every map the same insertion order. With 10^5 draws there are about 5 * 10^9
// pairs among 2^64 values, so a duplicate is very unlikely and a filled map can be taken to hold N
// entries.
const std::vector<std::uint64_t>& keys() {
  static const auto k = [] {
    std::mt19937_64 rng(9);
    std::vector<std::uint64_t> v(N);
    for (auto& x : v) x = rng();
    return v;
  }();
  return k;
}
const std::vector<std::uint64_t>& shuffled() {
  static const auto k = [] {
    // Works on a copy, since the order of keys() is the insertion order and must stay as it is. A
    // shuffle only moves keys, so each lookup or removal in this order still names a key that was
    // put in.
    auto v = keys();
    std::shuffle(v.begin(), v.end(), std::mt19937_64(10));
    return v;
  }();
  return k;
}

template <class M>
void del(M& m, std::uint64_t k) {
  // Chosen at compile time: a map for which m.erase(k) compiles takes this branch, any other type
  // must offer remove(k). The branch not taken is never instantiated, so it need not compile for
  // M.
  if constexpr (requires { m.erase(k); })
    m.erase(k);
  else
    m.remove(k);
}

template <class M>
void map_insert(benchmark::State& st) {
  for (auto _ : st) {
    // The map lives for one iteration, so freeing its N entries is timed along with the inserts.
    M m;
    for (auto k : keys()) put(m, k);
    benchmark::DoNotOptimize(&m);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * N));
}
template <class M>
void map_find(benchmark::State& st) {
  M m;
  for (auto k : keys()) put(m, k);
  for (auto _ : st) {
    // Summing the hits gives the lookups a result that is used, so the compiler cannot drop them.
    usize found = 0;
    for (auto k : shuffled()) found += has(m, k);
    benchmark::DoNotOptimize(found);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * N));
}
template <class M>
void map_remove(benchmark::State& st) {
  for (auto _ : st) {
    // Removal empties the map, so it has to be refilled for each iteration; the refill stays off
    // the clock. The map is destroyed with the clock running, but by then its keys are gone.
    st.PauseTiming();
    M m;
    for (auto k : keys()) put(m, k);
    st.ResumeTiming();
    for (auto k : shuffled()) del(m, k);
    benchmark::DoNotOptimize(&m);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * N));
}
template <class M>
void map_iter(benchmark::State& st) {
  M m;
  for (auto k : keys()) put(m, k);
  for (auto _ : st) {
    std::uint64_t sum = 0;
    // Only the values are summed. The sum may wrap, which is well defined for an unsigned type and
    // harmless here.
    for (const auto& [k, v] : m) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations() * N));
}

using Tavo = tavo::BTreeMap<std::uint64_t, std::uint64_t>;
using Std = std::map<std::uint64_t, std::uint64_t>;
using Absl = absl::btree_map<std::uint64_t, std::uint64_t>;

BENCHMARK(map_insert<Tavo>)->Name("btree_insert/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(map_insert<Std>)->Name("btree_insert/peer_std")->Unit(benchmark::kMillisecond);
BENCHMARK(map_insert<Absl>)->Name("btree_insert/peer_absl")->Unit(benchmark::kMillisecond);
BENCHMARK(map_find<Tavo>)->Name("btree_find/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(map_find<Std>)->Name("btree_find/peer_std")->Unit(benchmark::kMillisecond);
BENCHMARK(map_find<Absl>)->Name("btree_find/peer_absl")->Unit(benchmark::kMillisecond);
BENCHMARK(map_remove<Tavo>)->Name("btree_remove/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(map_remove<Std>)->Name("btree_remove/peer_std")->Unit(benchmark::kMillisecond);
BENCHMARK(map_remove<Absl>)->Name("btree_remove/peer_absl")->Unit(benchmark::kMillisecond);
BENCHMARK(map_iter<Tavo>)->Name("btree_iter/tavo")->Unit(benchmark::kMillisecond);
BENCHMARK(map_iter<Std>)->Name("btree_iter/peer_std")->Unit(benchmark::kMillisecond);
BENCHMARK(map_iter<Absl>)->Name("btree_iter/peer_absl")->Unit(benchmark::kMillisecond);

} // namespace
