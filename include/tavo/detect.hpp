// layer: core
/// \file
/// CPU feature detection: whether this processor, and the operating system under it, support an
/// x86 instruction-set extension. Answers come from a process-wide cache filled once, on first
/// use, from `cpuid` and, for extensions with their own register state, from `xgetbv`: AVX or
/// AVX-512 code is reported only when the operating system also saves that state.
///
/// @code
/// if (tavo::detect::is_x86_feature_detected("avx2")) { ... }   // names checked at compile time
/// @endcode
///
/// Querying is an atomic load and a bit test; nothing here allocates or panics, except naming the
/// end marker (`Feature::to_str(Feature::_last)`). The header is freestanding so that the library's
/// own per-processor code paths can consult the same cache; the detection lives in src/core/detect.
///
/// Example (examples/doc/detect.cpp):
/// \include detect.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <tavo/config.hpp>
#include <tavo/iter.hpp>
#include <tavo/str.hpp>

/// CPU feature detection.
namespace tavo::inline TAVO_ABI::detect {

/// A detectable x86 feature; its number is its bit in the cache. Converts from its Bit.
class Feature {
 public:
  /// The features, in bit order, each named as cpuid-based code spells it (sse4_1 is "sse4.1",
  /// sse4_2 "sse4.2"); _last is the end marker, one past the last feature, and has no name.
  enum Bit : std::uint8_t {
    aes,
    pclmulqdq,
    rdrand,
    rdseed,
    tsc,
    mmx,
    sse,
    sse2,
    sse3,
    ssse3,
    sse4_1,
    sse4_2,
    sse4a,
    sha,
    avx,
    avx2,
    avx512f,
    avx512cd,
    avx512er,
    avx512pf,
    avx512bw,
    avx512dq,
    avx512vl,
    avx512ifma,
    avx512vbmi,
    avx512vpopcntdq,
    avx512vbmi2,
    avx512gfni,
    avx512vaes,
    avx512vpclmulqdq,
    avx512vnni,
    avx512bitalg,
    avx512bf16,
    avx512vp2intersect,
    f16c,
    fma,
    bmi1,
    bmi2,
    lzcnt,
    tbm,
    popcnt,
    fxsr,
    xsave,
    xsaveopt,
    xsaves,
    xsavec,
    cmpxchg16b,
    adx,
    rtm,
    // The end marker: one past the last feature. It has no name.
    // NOLINTNEXTLINE(readability-identifier-naming): the underscore says it is no feature
    _last,
  };
  /// The number of features.
  static constexpr usize COUNT = _last;

  /// The feature `b`.
  constexpr Feature(Bit b) noexcept : bit_(b) {}
  /// Its bit in the cache.
  constexpr Bit bit() const noexcept { return bit_; }

  /// The feature's name, as cpuid-based code spells it ("sse4.1", "avx512vpopcntdq").
  /// Panics with "internal error: entered unreachable code" for the end marker.
  TAVO_API static Str to_str(Feature f);
  /// The feature named `name`, if there is one.
  static constexpr std::optional<Feature> from_name(Str name) noexcept;

  /// Whether both are the same feature.
  friend constexpr bool operator==(Feature, Feature) noexcept = default;

 private:
  Bit bit_;
};

namespace detail {

inline constexpr Str NAMES[Feature::COUNT] = {
    "aes",         "pclmulqdq",
    "rdrand",      "rdseed",
    "tsc",         "mmx",
    "sse",         "sse2",
    "sse3",        "ssse3",
    "sse4.1",      "sse4.2",
    "sse4a",       "sha",
    "avx",         "avx2",
    "avx512f",     "avx512cd",
    "avx512er",    "avx512pf",
    "avx512bw",    "avx512dq",
    "avx512vl",    "avx512ifma",
    "avx512vbmi",  "avx512vpopcntdq",
    "avx512vbmi2", "avx512gfni",
    "avx512vaes",  "avx512vpclmulqdq",
    "avx512vnni",  "avx512bitalg",
    "avx512bf16",  "avx512vp2intersect",
    "f16c",        "fma",
    "bmi1",        "bmi2",
    "lzcnt",       "tbm",
    "popcnt",      "fxsr",
    "xsave",       "xsaveopt",
    "xsaves",      "xsavec",
    "cmpxchg16b",  "adx",
    "rtm",
};

// Word 0 holds features 0-62 in bits 0-62, word 1 the features from 63 on in its low bits; bit 63
// of each word is set once detection has stored it. Both are 0 before the first detection.
// Plain words accessed with atomic builtins, which keeps <atomic> out of this header.
extern TAVO_API std::uint64_t CACHE[2];
inline constexpr std::uint64_t INITIALIZED = std::uint64_t(1) << 63;

// Reached only when a name given to is_x86_feature_detected is not a feature: the call in a
// constant evaluation is what makes the compiler reject it.
void unknown_x86_feature_name() noexcept;

} // namespace detail

constexpr std::optional<Feature> Feature::from_name(Str name) noexcept {
  for (usize i = 0; i < COUNT; ++i)
    if (detail::NAMES[i] == name) return Feature(static_cast<Bit>(i));
  return std::nullopt;
}

/// Runs detection, stores the cache and returns the feature set (bit n = feature n). Racing
/// callers compute and store the same words.
TAVO_API std::uint64_t detect_and_initialize() noexcept;

/// Whether the feature is usable: detects on the first call in the process, then reads the cache.
inline bool is_detected(Feature f) noexcept {
  const unsigned bit = f.bit();
  const unsigned word = bit < 63 ? 0 : 1;
  std::uint64_t v = __atomic_load_n(&detail::CACHE[word], __ATOMIC_RELAXED);
  if (!(v & detail::INITIALIZED)) [[unlikely]] {
    detect_and_initialize();
    v = __atomic_load_n(&detail::CACHE[word], __ATOMIC_RELAXED);
  }
  return (v >> (bit - word * 63)) & 1;
}

/// A feature named by a string literal; an unknown name does not compile.
struct FeatureName {
  /// The feature named `name`, which must be a literal; an unknown name does not compile.
  consteval FeatureName(const char* name) noexcept : feature(lookup(name)) {}
  /// The feature.
  Feature feature;

 private:
  static consteval Feature lookup(const char* name) noexcept {
    if (auto f = Feature::from_name(name)) return *f;
    detail::unknown_x86_feature_name();
    return Feature::_last;
  }
};

/// Whether the named feature is usable on this processor and operating system:
/// `is_x86_feature_detected("avx2")`. The name is checked at compile time.
inline bool is_x86_feature_detected(FeatureName name) noexcept {
  return is_detected(name.feature);
}

/// Every feature with its answer, in bit order: ("aes", true), ("pclmulqdq", true), ...
/// An iterator and a range (for a range-for).
class Features : public iter::NextRange<Features, std::pair<Str, bool>> {
 public:
  /// The next feature's name and answer, or nullopt after the last.
  std::optional<std::pair<Str, bool>> next() noexcept {
    if (i_ == Feature::COUNT) return std::nullopt;
    const Feature f(static_cast<Feature::Bit>(i_++));
    return std::pair<Str, bool>(detail::NAMES[f.bit()], is_detected(f));
  }

 private:
  usize i_ = 0;
};

/// Every feature with its answer, in bit order.
inline Features features() noexcept {
  return Features();
}

} // namespace tavo::detect
