// Hashing a run of bytes as a hash map does: our SipHash-1-3 hasher built by a RandomState, beside
// std::hash<std::string_view> and absl::Hash, which are faster and keyless or weakly keyed (they
// are here for scale, not as equals). Reported with TSC cycles per byte. The keyed pair does the
// same work on both sides: our SipHasher24 beside libsodium's SipHash-2-4 (crypto_shorthash),
// with one key, over the same lengths, checked at set-up to give the same value. Then the cached
// CPU feature query beside the compiler's __builtin_cpu_supports, and HashMap beside
// std::unordered_map and absl::flat_hash_map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <x86intrin.h>

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <sodium.h>

#include <tavo/detect.hpp>
#include <tavo/hash.hpp>
#include <tavo/hash_map.hpp>

#include "support.hpp"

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

// One 16-byte key for both sides of the keyed pair: libsodium takes the bytes, ours the two
// little-endian words they hold.
constexpr unsigned char SIP_KEY[crypto_shorthash_KEYBYTES] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
static_assert(crypto_shorthash_BYTES == 8);
std::uint64_t le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t sip24_tavo(std::string_view v) {
  tavo::hash::SipHasher24 h(le64(SIP_KEY), le64(SIP_KEY + 8));
  h.write(v.data(), v.size());
  return h.finish();
}
std::uint64_t sip24_sodium(std::string_view v) {
  unsigned char out[crypto_shorthash_BYTES];
  crypto_shorthash(out, reinterpret_cast<const unsigned char*>(v.data()), v.size(), SIP_KEY);
  return le64(out);
}
// Both sides must compute the same function before their times mean anything.
void check_same_sip24(std::size_t n) {
  const std::vector<char> buf = text(n);
  const std::string_view sv(buf.data(), buf.size());
  if (sodium_init() < 0 || sip24_tavo(sv) != sip24_sodium(sv)) {
    std::fprintf(stderr, "hash_bytes_keyed: SipHasher24 and crypto_shorthash differ at %zu bytes\n",
                 n);
    std::abort();
  }
}
void hash_bytes_keyed_tavo(benchmark::State& s) {
  check_same_sip24(std::size_t(s.range(0)));
  run_hash(s, sip24_tavo);
}
void hash_bytes_keyed_sodium(benchmark::State& s) {
  check_same_sip24(std::size_t(s.range(0)));
  run_hash(s, sip24_sodium);
}
BENCHMARK(hash_bytes_keyed_tavo)->Name("hash_bytes_keyed/tavo")->Arg(8)->Arg(64)->Arg(4096);
BENCHMARK(hash_bytes_keyed_sodium)
    ->Name("hash_bytes_keyed/peer_sodium")
    ->Arg(8)
    ->Arg(64)
    ->Arg(4096);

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

// A map's life: 10 000 distinct 64-bit keys inserted, then every one looked up. The peers hash
// integers without a key (std::hash is the identity) and with absl's per-process seed.
std::vector<std::uint64_t> map_keys() {
  std::vector<std::uint64_t> k(10000);
  std::uint64_t x = 0x243f6a8885a308d3ull;
  for (auto& v : k) v = (x = x * 6364136223846793005ull + 1442695040888963407ull);
  return k;
}
template <class M, class Insert, class Find>
void run_map(benchmark::State& s, Insert insert, Find find) {
  const std::vector<std::uint64_t> keys = map_keys();
  for (auto _ : s) {
    M m;
    for (std::uint64_t k : keys) insert(m, k);
    std::uint64_t sum = 0;
    for (std::uint64_t k : keys) sum += find(m, k);
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(std::int64_t(s.iterations()) * std::int64_t(keys.size()));
}
void hash_map_u64_tavo(benchmark::State& s) {
  using M = tavo::HashMap<std::uint64_t, std::uint64_t>;
  run_map<M>(
      s, [](M& m, std::uint64_t k) { m.insert(k, k); },
      [](M& m, std::uint64_t k) { return *m.get(k); });
}
void hash_map_u64_std(benchmark::State& s) {
  using M = std::unordered_map<std::uint64_t, std::uint64_t>;
  run_map<M>(
      s, [](M& m, std::uint64_t k) { m.emplace(k, k); },
      [](M& m, std::uint64_t k) { return m.find(k)->second; });
}
void hash_map_u64_absl(benchmark::State& s) {
  using M = absl::flat_hash_map<std::uint64_t, std::uint64_t>;
  run_map<M>(
      s, [](M& m, std::uint64_t k) { m.emplace(k, k); },
      [](M& m, std::uint64_t k) { return m.find(k)->second; });
}
// The same life with the same cheap integer hash on both sides (ours through its hasher
// parameter): the tables alone.
void hash_map_u64_same_hash_tavo(benchmark::State& s) {
  using M = tavo::HashMap<std::uint64_t, std::uint64_t, tavo::bench::MixState>;
  run_map<M>(
      s, [](M& m, std::uint64_t k) { m.insert(k, k); },
      [](M& m, std::uint64_t k) { return *m.get(k); });
}
void hash_map_u64_same_hash_absl(benchmark::State& s) {
  using M = absl::flat_hash_map<std::uint64_t, std::uint64_t, tavo::bench::MixHash>;
  run_map<M>(
      s, [](M& m, std::uint64_t k) { m.emplace(k, k); },
      [](M& m, std::uint64_t k) { return m.find(k)->second; });
}
BENCHMARK(hash_map_u64_same_hash_tavo)->Name("hash_map_u64_same_hash/tavo");
BENCHMARK(hash_map_u64_same_hash_absl)->Name("hash_map_u64_same_hash/peer_absl");
BENCHMARK(hash_map_u64_tavo)->Name("hash_map_u64/tavo");
BENCHMARK(hash_map_u64_std)->Name("hash_map_u64/peer_std");
BENCHMARK(hash_map_u64_absl)->Name("hash_map_u64/peer_absl");

} // namespace
