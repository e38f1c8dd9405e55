// Byte and substring search beside glibc and the C++ library: memchr/memrchr over texts with the
// byte at the end (vs glibc memchr/memrchr; from 4 KiB on also with ours held to each processor
// tier, memchr_<tier>, glibc choosing its own), and str::find of a needle placed at the end of a
// text (vs glibc memmem and std::boyer_moore_horspool_searcher), for English-like text with
// needles of 8 and 32 bytes, and for the periodic worst case "aaa...ab" in "aaa...a...".
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include <tavo/memchr.hpp>
#include <tavo/str/ops.hpp>

#include "tier.hpp"

namespace {
using tavo::usize;

// Puts the only 'x' in the last byte, so a forward search has to cross the whole text. `n` must be
// at least 1, because back() needs a character to write to.
std::string filler(usize n) {
  std::string s(n, 'a');
  s.back() = 'x';
  return s;
}

void memchr_tavo(benchmark::State& st) {
  std::string t = filler(usize(st.range(0)));
  auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
  for (auto _ : st) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(tavo::memchr::memchr('x', p, t.size()));
  }
  // The match sits on the last byte, so each call is credited with the full text.
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.size()));
}
void memchr_glibc(benchmark::State& st) {
  std::string t = filler(usize(st.range(0)));
  const char* p = t.data();
  for (auto _ : st) {
    // Passing the pointer through the barrier each round keeps the compiler from treating the
    // search as a repeated call with a known result and moving it out of the loop.
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(std::memchr(p, 'x', t.size()));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.size()));
}
BENCHMARK(memchr_tavo)->Name("memchr/tavo")->Arg(15)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(memchr_glibc)->Name("memchr/peer_glibc")->Arg(15)->Arg(64)->Arg(4096)->Arg(1 << 20);

void memrchr_tavo(benchmark::State& st) {
  std::string t = filler(usize(st.range(0)));
  // Moves the single match from the last byte to the first, so that the backward search also
  // crosses the whole text.
  t.back() = 'a';
  t[0] = 'x';
  auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
  for (auto _ : st) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(tavo::memchr::memrchr('x', p, t.size()));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.size()));
}
void memrchr_glibc(benchmark::State& st) {
  std::string t = filler(usize(st.range(0)));
  t.back() = 'a';
  t[0] = 'x';
  const char* p = t.data();
  for (auto _ : st) {
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(::memrchr(p, 'x', t.size()));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.size()));
}
BENCHMARK(memrchr_tavo)->Name("memrchr/tavo")->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(memrchr_glibc)->Name("memrchr/peer_glibc")->Arg(64)->Arg(4096)->Arg(1 << 20);

// Our side of the tier pairs: the same loop with the tables capped at the tier.
template <void (*Run)(benchmark::State&)>
void tiered(benchmark::State& st, const tavo::bench::TierName* tier) {
  // The constructor marks the run as failed when the processor lacks the tier, hence the check
  // before Run. `held` has to outlive Run, since its destructor lifts the cap.
  tavo::bench::Tier held(st, *tier);
  if (!st.error_occurred()) Run(st);
}
// Registers the pairs during static initialisation; the bool exists only to give the lambda
// something to initialise. The address of `tier` is kept until the benchmark runs, so the loop
// must refer to the elements of TIERS itself and not to copies.
[[maybe_unused]] const bool tier_pairs = [] {
  struct Pair {
    const char* name;
    void (*ours)(benchmark::State&, const tavo::bench::TierName*);
    void (*peer)(benchmark::State&);
  };
  const Pair pairs[] = {{"memchr_", tiered<memchr_tavo>, memchr_glibc},
                        {"memrchr_", tiered<memrchr_tavo>, memrchr_glibc}};
  for (const auto& tier : tavo::bench::TIERS) {
    for (const Pair& p : pairs) {
      std::string base = p.name + std::string(tier.name);
      benchmark::RegisterBenchmark((base + "/tavo").c_str(), p.ours, &tier)
          ->Arg(4096)
          ->Arg(1 << 20);
      // The peer runs without a Tier and is registered again under each tier's name, so that
      // "memchr_avx2/tavo" has a "memchr_avx2/peer_glibc" beside it.
      benchmark::RegisterBenchmark((base + "/peer_glibc").c_str(), p.peer)->Arg(4096)->Arg(1 << 20);
    }
  }
  return true;
}();

// English-like text: words of lowercase letters, the needle (not otherwise present) at the end.
struct Text {
  std::string hay;
  std::string needle;
};
// Letters are drawn from a string that repeats the common ones more often. It holds no q, z, j, x
// or capitals, so no byte of the needle occurs before the match. `needle_len` must not exceed `n`,
// or the replace position would wrap around.
Text english(usize n, usize needle_len) {
  std::mt19937_64 rng(11);
  const char* freq =
      "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnssssssrrrrrrhhhhhlllldddcccuummfgypwbvk";
  usize nf = std::strlen(freq);
  Text t;
  while (t.hay.size() < n) {
    for (usize w = 1 + rng() % 8; w > 0; --w) t.hay += freq[rng() % nf];
    t.hay += ' ';
  }
  // The last word may overshoot, so the text is cut to exactly `n` bytes.
  t.hay.resize(n);
  // Eight bytes give "qzjxQZJX"; 32 bytes give that pattern four times over.
  for (usize i = 0; i < needle_len; ++i) t.needle += "qzjxQZJX"[i % 8];
  // Overwrites the tail without changing the length: with 4096 and 8 the match starts at 4088.
  t.hay.replace(n - needle_len, needle_len, t.needle);
  return t;
}
// With a needle of 8 this looks for "aaaaaaab" in a text whose only 'b' is its last byte.
// Comparing from the left matches 7 bytes at every earlier position before failing; Horspool fails
// at once on the 'b' but can then shift by only one byte.
Text periodic(usize n, usize needle_len) {
  Text t{std::string(n, 'a'), std::string(needle_len - 1, 'a') + "b"};
  t.hay.replace(n - needle_len, needle_len, t.needle);
  return t;
}

template <Text (*Make)(usize, usize)>
void find_tavo(benchmark::State& st) {
  // The first argument is the text length and the second the needle length; the text is made once,
  // outside the timed loop.
  Text t = Make(usize(st.range(0)), usize(st.range(1)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.hay.data());
    benchmark::DoNotOptimize(tavo::str::find(tavo::Str(t.hay), tavo::Str(t.needle)));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.hay.size()));
}
template <Text (*Make)(usize, usize)>
void find_memmem(benchmark::State& st) {
  Text t = Make(usize(st.range(0)), usize(st.range(1)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.hay.data());
    benchmark::DoNotOptimize(
        ::memmem(t.hay.data(), t.hay.size(), t.needle.data(), t.needle.size()));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.hay.size()));
}
template <Text (*Make)(usize, usize)>
void find_bmh(benchmark::State& st) {
  Text t = Make(usize(st.range(0)), usize(st.range(1)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(t.hay.data());
    // Built inside the loop so that its skip table is paid for on every search, as the other two
    // also start from the bare needle each time. It holds iterators into `t.needle`, which must
    // stay alive and unchanged.
    std::boyer_moore_horspool_searcher s(t.needle.begin(), t.needle.end());
    benchmark::DoNotOptimize(std::search(t.hay.begin(), t.hay.end(), s));
  }
  st.SetBytesProcessed(std::int64_t(st.iterations() * t.hay.size()));
}
// Begins with an arrow so that it chains onto the registration before it. Each pair is text
// length, then needle length, and all three finders share the list to stay comparable.
#define TAVO_FIND_ARGS ->Args({4096, 8})->Args({1 << 20, 8})->Args({1 << 20, 32})
BENCHMARK(find_tavo<english>)->Name("find_english/tavo") TAVO_FIND_ARGS;
BENCHMARK(find_memmem<english>)->Name("find_english/peer_glibc") TAVO_FIND_ARGS;
BENCHMARK(find_bmh<english>)->Name("find_english/peer_std_bmh") TAVO_FIND_ARGS;
BENCHMARK(find_tavo<periodic>)->Name("find_periodic/tavo") TAVO_FIND_ARGS;
BENCHMARK(find_memmem<periodic>)->Name("find_periodic/peer_glibc") TAVO_FIND_ARGS;
BENCHMARK(find_bmh<periodic>)->Name("find_periodic/peer_std_bmh") TAVO_FIND_ARGS;

} // namespace
