// The AVX2 byte search: the vector loop of memchr_vector.hpp over 32-byte lanes. This file is
// compiled with -mavx2 and is only called on processors that have it; see memchr_vector.hpp for
// what it may include.
#if defined(__x86_64__)
#include "core/slice/memchr_vector.hpp"

namespace tavo::memchr::detail {
namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t W = 32;
  static V splat(std::uint8_t x) { return _mm256_set1_epi8(static_cast<char>(x)); }
  static V load(const std::uint8_t* p) { return _mm256_load_si256(reinterpret_cast<const V*>(p)); }
  static V loadu(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
  }
  static V eq(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  static std::uint32_t mask(V v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
};

} // namespace

std::size_t memchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memchr_sse2(x, t, n);
  return find_forward<Avx2>(x, t, n);
}
std::size_t memrchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memrchr_sse2(x, t, n);
  return find_backward<Avx2>(x, t, n);
}

} // namespace tavo::memchr::detail
#endif
