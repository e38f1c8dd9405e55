// Vector lanes for loops written once over the vector width: Sse2 (16 bytes, every x86-64
// processor); in the files compiled for AVX2 (*_avx2.cpp) Avx2 (32 bytes); in the files compiled
// for AVX-512 F/BW/VL (*_avx512.cpp) Avx512 (64 bytes), and Avx2 there as well. A lane type has
// the vector V, the result C of a byte compare (a vector of 0x00/0xFF bytes up to AVX2, a mask
// register with AVX-512) and W, the bytes of a vector; mask(C) and top_bits(V) give bit i for
// byte i. The byte searches use splat, the loads, eq, eq_any, and_/or_ of compares and mask;
// UTF-8 validation the vector operations below them; the B-tree search the 64-bit ones.
//
// Everything here has internal linkage: this header is also compiled for AVX2 and AVX-512, and
// no inline function of external linkage may be emitted there, since the linker could then pick
// that copy for processors without those. Files compiled for them include nothing else that has
// such functions (no standard containers or optional).
#pragma once

#if defined(__x86_64__)
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::dispatch {
namespace {

struct Sse2 {
  using V = __m128i;
  using C = __m128i;
  static constexpr std::size_t W = 16;
  static V splat(std::uint8_t x) { return _mm_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const V*>(p)); }
  static V loadu(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
  static C eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm_and_si128(a, b); }
  static V or_(V a, V b) { return _mm_or_si128(a, b); }
  static std::uint64_t mask(C c) { return static_cast<std::uint32_t>(_mm_movemask_epi8(c)); }
  static std::uint64_t top_bits(V v) { return mask(v); }
  // Bytes i where any of a, b, c, d equals x.
  static C eq_any(V x, V a, V b, V c, V d) {
    return or_(or_(eq(a, x), eq(b, x)), or_(eq(c, x), eq(d, x)));
  }
};

#if defined(__AVX2__)
struct Avx2 {
  using V = __m256i;
  using C = __m256i;
  static constexpr std::size_t W = 32;
  static V zero() { return _mm256_setzero_si256(); }
  static V splat(std::uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  static V loadu(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  // The n < W bytes at p, then zeros; no byte past p + n is read.
  static V load_part(const std::uint8_t* p, std::size_t n) {
    alignas(32) std::uint8_t b[32] = {};
    std::memcpy(b, p, n);
    return load(b);
  }
  // The 16 bytes at t in every 16-byte lane (the tables of shuffle).
  static V table(const std::uint8_t* t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  }
  static C eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  // Byte-wise a - b, 0 where b is larger.
  static V subs(V a, V b) { return _mm256_subs_epu8(a, b); }
  // t[i & 15] of the 16-byte lane, for each byte i of idx below 0x80.
  static V shuffle(V t, V idx) { return _mm256_shuffle_epi8(t, idx); }
  static V high_nibbles(V a) {
    return _mm256_and_si256(_mm256_srli_epi16(a, 4), _mm256_set1_epi8(0x0F));
  }
  static V low_nibbles(V a) { return _mm256_and_si256(a, _mm256_set1_epi8(0x0F)); }
  // The W bytes ending N bytes before `v` starts: the last N of `before`, then v's first W - N.
  template <int N>
  static V prev(V v, V before) {
    return _mm256_alignr_epi8(v, _mm256_permute2x128_si256(before, v, 0x21), 16 - N);
  }
  static bool any(V v) { return !_mm256_testz_si256(v, v); }
  static std::uint64_t mask(C c) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(c)); }
  static std::uint64_t top_bits(V v) { return mask(v); }
  static C eq_any(V x, V a, V b, V c, V d) {
    return or_(or_(eq(a, x), eq(b, x)), or_(eq(c, x), eq(d, x)));
  }

  // Four 64-bit lanes: the mask has bit i for lane i.
  static V splat64(std::uint64_t x) { return _mm256_set1_epi64x(static_cast<long long>(x)); }
  static V gt_i64(V a, V b) { return _mm256_cmpgt_epi64(a, b); }
  static unsigned mask64(V v) { return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(v))); }
};
#endif

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
struct Avx512 {
  using V = __m512i;
  using C = __mmask64;
  static constexpr std::size_t W = 64;
  static V zero() { return _mm512_setzero_si512(); }
  static V splat(std::uint8_t x) { return _mm512_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm512_load_si512(p); }
  static V loadu(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  // A masked load: the bytes past p + n are neither read nor able to fault.
  static V load_part(const std::uint8_t* p, std::size_t n) {
    return _mm512_maskz_loadu_epi8((std::uint64_t(1) << n) - 1, p);
  }
  static V table(const std::uint8_t* t) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF,
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
  }
  static C eq(V a, V b) { return _mm512_cmpeq_epi8_mask(a, b); }
  // Compares combine in mask registers; vectors in vector ones.
  static C and_(C a, C b) { return a & b; }
  static C or_(C a, C b) { return a | b; }
  static V and_(V a, V b) { return _mm512_and_si512(a, b); }
  static V or_(V a, V b) { return _mm512_or_si512(a, b); }
  static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
  static V subs(V a, V b) { return _mm512_subs_epu8(a, b); }
  static V shuffle(V t, V idx) { return _mm512_shuffle_epi8(t, idx); }
  static V high_nibbles(V a) {
    return _mm512_and_si512(_mm512_srli_epi16(a, 4), _mm512_set1_epi8(0x0F));
  }
  static V low_nibbles(V a) { return _mm512_and_si512(a, _mm512_set1_epi8(0x0F)); }
  // Across the four 16-byte lanes in two steps: valignq moves whole lanes, then each lane takes
  // its last N bytes from the lane before. (The zero-masked forms with every lane set are the
  // plain instructions; g++ 12 warns about the undefined source of the unmasked ones.)
  template <int N>
  static V prev(V v, V before) {
    return _mm512_alignr_epi8(v, _mm512_maskz_alignr_epi64(0xFF, v, before, 6), 16 - N);
  }
  static bool any(V v) { return _mm512_test_epi64_mask(v, v) != 0; }
  static std::uint64_t mask(C c) { return c; }
  static std::uint64_t top_bits(V v) { return _mm512_movepi8_mask(v); }
  // The differences from x are zero where a byte matches: their minimum goes into one mask,
  // where four compares would need three moves and combinations of mask registers.
  static C eq_any(V x, V a, V b, V c, V d) {
    V m = _mm512_min_epu8(_mm512_min_epu8(xor_(a, x), xor_(b, x)),
                          _mm512_min_epu8(xor_(c, x), xor_(d, x)));
    return _mm512_testn_epi8_mask(m, m);
  }
};
#endif

} // namespace
} // namespace tavo::dispatch
#endif
