// Vector lanes for loops written once over the vector width: Sse2 (16 bytes, every x86-64
// processor) and, in the files compiled for AVX2 (*_avx2.cpp), Avx2 (32 bytes). Each gives
// splat, aligned and unaligned loads, byte-wise equality, and/or, and the mask of a compare
// (bit i for byte i).
//
// Everything here has internal linkage: this header is also compiled for AVX2, and no inline
// function of external linkage may be emitted there, since the linker could then pick that copy
// for processors without AVX2. Files compiled for AVX2 include nothing else that has such
// functions (no standard containers or optional).
#pragma once

#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>

#include <immintrin.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::dispatch {
namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr std::size_t W = 16;
  static V splat(std::uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const V*>(p)); }
  static V loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static std::uint32_t mask(V v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t W = 32;
  static V splat(std::uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  static V loadu(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static std::uint32_t mask(V v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
};
#endif

} // namespace
} // namespace tavo::dispatch
#endif
