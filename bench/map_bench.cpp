// How the maps scale: N random 64-bit keys inserted into an empty map (the map's whole life, its
// destruction included), and, in a map built beforehand, every key looked up in shuffled order;
// at 10^3 (in the first-level cache), 10^5 (in the last-level cache) and 10^7 keys (out of it,
// where a lookup costs what its dependent cache misses cost). HashMap beside absl::flat_hash_map
// twice: both with the same cheap integer hash (ours through its hasher parameter), and each with
// its default (ours keyed SipHash-1-3, absl's seeded multiplicative hash). BTreeMap beside
// absl::btree_map. The 10^7 rows run one iteration per repetition.
#include <benchmark/benchmark.h>

#include <absl/container/btree_map.h>
#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <tavo/btree_map.hpp>
#include <tavo/hash_map.hpp>

#include "support.hpp"

namespace {
using tavo::usize;
using tavo::bench::has;
using tavo::bench::put;

struct KeySet {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> shuffled;
};
const KeySet& key_set(usize n) {
  static std::map<usize, KeySet> sets;
  auto it = sets.find(n);
  if (it == sets.end()) {
    KeySet s;
    std::mt19937_64 rng(n);
    s.keys.resize(n);
    for (auto& k : s.keys) k = rng();
    s.shuffled = s.keys;
    std::shuffle(s.shuffled.begin(), s.shuffled.end(), std::mt19937_64(n + 1));
    it = sets.emplace(n, std::move(s)).first;
  }
  return it->second;
}

template <class M>
void scale_insert(benchmark::State& st) {
  const KeySet& ks = key_set(usize(st.range(0)));
  for (auto _ : st) {
    M m;
    for (auto k : ks.keys) put(m, k);
    benchmark::DoNotOptimize(&m);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * st.range(0));
}
template <class M>
void scale_find(benchmark::State& st) {
  const KeySet& ks = key_set(usize(st.range(0)));
  M m;
  for (auto k : ks.keys) put(m, k);
  for (auto _ : st) {
    usize found = 0;
    for (auto k : ks.shuffled) found += has(m, k);
    benchmark::DoNotOptimize(found);
  }
  st.SetItemsProcessed(std::int64_t(st.iterations()) * st.range(0));
}

using HashTavo = tavo::HashMap<std::uint64_t, std::uint64_t>;
using HashAbsl = absl::flat_hash_map<std::uint64_t, std::uint64_t>;
using tavo::bench::MixHash;
using tavo::bench::MixState;
using MixTavo = tavo::HashMap<std::uint64_t, std::uint64_t, MixState>;
using MixAbsl = absl::flat_hash_map<std::uint64_t, std::uint64_t, MixHash>;
using TreeTavo = tavo::BTreeMap<std::uint64_t, std::uint64_t>;
using TreeAbsl = absl::btree_map<std::uint64_t, std::uint64_t>;

// Every pair at the three sizes; the largest with one iteration per repetition.
#define SCALE_PAIR(fn, M, name)                                                                    \
  BENCHMARK(fn<M>)->Name(name)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);             \
  BENCHMARK(fn<M>)->Name(name)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond)

SCALE_PAIR(scale_insert, HashTavo, "hash_map_scale_insert/tavo");
SCALE_PAIR(scale_insert, HashAbsl, "hash_map_scale_insert/peer_absl");
SCALE_PAIR(scale_find, HashTavo, "hash_map_scale_find/tavo");
SCALE_PAIR(scale_find, HashAbsl, "hash_map_scale_find/peer_absl");
SCALE_PAIR(scale_insert, MixTavo, "hash_map_scale_insert_same_hash/tavo");
SCALE_PAIR(scale_insert, MixAbsl, "hash_map_scale_insert_same_hash/peer_absl");
SCALE_PAIR(scale_find, MixTavo, "hash_map_scale_find_same_hash/tavo");
SCALE_PAIR(scale_find, MixAbsl, "hash_map_scale_find_same_hash/peer_absl");
SCALE_PAIR(scale_insert, TreeTavo, "btree_scale_insert/tavo");
SCALE_PAIR(scale_insert, TreeAbsl, "btree_scale_insert/peer_absl");
SCALE_PAIR(scale_find, TreeTavo, "btree_scale_find/tavo");
SCALE_PAIR(scale_find, TreeAbsl, "btree_scale_find/peer_absl");

} // namespace
