// One processor tier on both sides of a pair: our dispatch tables capped at a level, and the
// peer's code for the same level where it has its own choice (simdjson's implementations). A
// benchmark holds a Tier for its run; leaving it lifts the cap and restores simdjson's choice, so
// the untiered benchmarks interleaved with the tiered ones run the widest code.
#pragma once

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>

#include "core/dispatch/dispatch.hpp"

namespace tavo::bench {

struct TierName {
  const char* name;            // in the case name: utf8_validate_ascii_<name>
  tavo::dispatch::Level level; // ours
  const char* simdjson;        // simdjson's implementation of the same level
};
inline constexpr TierName TIERS[] = {
    {"avx2", tavo::dispatch::Level::Avx2, "haswell"},
    {"avx512", tavo::dispatch::Level::Avx512, "icelake"},
};

class Tier {
 public:
  // Skips the benchmark, saying why, when this processor lacks the tier.
  Tier(benchmark::State& state, const TierName& tier)
      : saved_(simdjson::get_active_implementation()) {
    const simdjson::implementation* peer = simdjson::get_available_implementations()[tier.simdjson];
    if (!tavo::dispatch::supports(tier.level) || peer == nullptr ||
        !peer->supported_by_runtime_system()) {
      state.SkipWithError((std::string("this processor lacks the ") + tier.name + " tier").c_str());
      return;
    }
    tavo::dispatch::cap_level(tier.level);
    simdjson::get_active_implementation() = peer;
  }
  ~Tier() {
    tavo::dispatch::cap_level(tavo::dispatch::Level::Avx512);
    simdjson::get_active_implementation() = saved_;
  }
  Tier(const Tier&) = delete;
  Tier& operator=(const Tier&) = delete;

 private:
  const simdjson::implementation* saved_;
};

} // namespace tavo::bench
