// UTF-8 validation on 1 MiB of ASCII, of mixed Latin/Greek/CJK text and of emoji-heavy text,
// beside GLib's g_utf8_validate and simdjson's validate_utf8, with memchr over the same buffer
// (a byte that never occurs) as the bandwidth yardstick (ref_memchr: it validates nothing); the
// same against simdjson per processor tier, each side held to the tier's code
// (utf8_validate_<text>_<tier>); lossy decoding of valid and broken input into a new string beside
// GLib's g_utf8_make_valid.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <simdjson.h>

#include <cstring>
#include <random>
#include <string>

#include <tavo/str/utf8.hpp>
#include <tavo/string/utf8.hpp>

#include "tier.hpp"

namespace {

constexpr std::size_t SIZE = 1 << 20;

// Text of exactly SIZE bytes or a little less (whole characters), drawn from the pieces.
std::string corpus(std::initializer_list<const char*> pieces, std::uint64_t seed) {
  std::vector<std::string> p(pieces.begin(), pieces.end());
  std::mt19937_64 rng(seed);
  std::string s;
  s.reserve(SIZE);
  for (;;) {
    const std::string& w = p[rng() % p.size()];
    if (s.size() + w.size() > SIZE) break;
    s += w;
  }
  return s;
}

const std::string& text(int which) {
  static const std::string ascii = corpus({"the quick brown fox ", "jumps over ", "the lazy dog. ",
                                           "Lorem ipsum dolor sit amet, ", "0123456789\n"},
                                          1);
  static const std::string mixed =
      corpus({"caf\u00e9 ", "na\u00efve ", "\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 ",
              "\u0391\u03b8\u03ae\u03bd\u03b1 ", "\u4e2d\u6587\u5b57", "\u65e5\u672c\u8a9e ",
              "\u3053\u3093\u306b\u3061\u306f", "text ", "\u00fcber "},
             2);
  static const std::string emoji =
      corpus({"\U0001F600", "\U0001F680\U0001F30D", "\U0001F44D\U0001F3FD", " ok ",
              "\U0001F1EB\U0001F1F7", "\u2764\ufe0f", "\U0001F9D1\u200D\U0001F4BB"},
             3);
  // Mixed text with a broken sequence every 4 KiB.
  static const std::string broken = [] {
    std::string s = mixed;
    for (std::size_t i = 1000; i < s.size(); i += 4096) s[i] = '\xFF';
    return s;
  }();
  switch (which) {
  case 0: return ascii;
  case 1: return mixed;
  case 2: return emoji;
  default: return broken;
  }
}

const char* const NAMES[] = {"ascii", "mixed", "emoji"};

void bytes(benchmark::State& state, const std::string& s) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void from_utf8(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) {
    auto r = tavo::str::from_utf8(std::span<const char>(s.data(), s.size()));
    benchmark::DoNotOptimize(r.is_ok());
  }
  bytes(state, s);
}

void glib_validate(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) {
    const gchar* end;
    benchmark::DoNotOptimize(g_utf8_validate(s.data(), static_cast<gssize>(s.size()), &end));
  }
  bytes(state, s);
}

void simdjson_validate(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) benchmark::DoNotOptimize(simdjson::validate_utf8(s.data(), s.size()));
  bytes(state, s);
}

// The pairs of one tier: ours capped at its level, simdjson's implementation of the same level.
void from_utf8_tier(benchmark::State& state, int which, const tavo::bench::TierName* tier) {
  tavo::bench::Tier held(state, *tier);
  if (!state.error_occurred()) from_utf8(state, which);
}
void simdjson_tier(benchmark::State& state, int which, const tavo::bench::TierName* tier) {
  tavo::bench::Tier held(state, *tier);
  if (!state.error_occurred()) simdjson_validate(state, which);
}

void memchr_scan(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(s.data(), 0xFF, s.size()));
  bytes(state, s);
}

void lossy(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) {
    // Valid input comes back borrowed; the peer always copies, so both end with a new string.
    tavo::String owned =
        tavo::string::from_utf8_lossy(std::span<const char>(s.data(), s.size())).into_owned();
    benchmark::DoNotOptimize(owned.data());
  }
  bytes(state, s);
}

void glib_make_valid(benchmark::State& state, int which) {
  const std::string& s = text(which);
  for (auto _ : state) {
    gchar* v = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    benchmark::DoNotOptimize(v);
    g_free(v);
  }
  bytes(state, s);
}

[[maybe_unused]] const bool registered = [] {
  for (int i = 0; i < 3; ++i) {
    std::string base = std::string("utf8_validate_") + NAMES[i];
    benchmark::RegisterBenchmark((base + "/tavo").c_str(), from_utf8, i);
    benchmark::RegisterBenchmark((base + "/peer_glib").c_str(), glib_validate, i);
    benchmark::RegisterBenchmark((base + "/peer_simdjson").c_str(), simdjson_validate, i);
    benchmark::RegisterBenchmark((base + "/ref_memchr").c_str(), memchr_scan, i);
    for (const auto& tier : tavo::bench::TIERS) {
      std::string tiered = base + "_" + tier.name;
      benchmark::RegisterBenchmark((tiered + "/tavo").c_str(), from_utf8_tier, i, &tier);
      benchmark::RegisterBenchmark((tiered + "/peer_simdjson").c_str(), simdjson_tier, i, &tier);
    }
  }
  for (int i : {1, 3}) {
    std::string base = std::string("utf8_lossy_") + (i == 1 ? "valid" : "broken");
    benchmark::RegisterBenchmark((base + "/tavo").c_str(), lossy, i);
    benchmark::RegisterBenchmark((base + "/peer_glib").c_str(), glib_make_valid, i);
  }
  return true;
}();

} // namespace
