// The AVX2 byte search: the vector loop of memchr_vector.hpp over 32-byte lanes. This file is
// compiled with -mavx2 and is only called on processors that have it; see memchr_vector.hpp for
// what it may include.
#if defined(__x86_64__)
#include "core/slice/memchr_vector.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::memchr::detail {
std::size_t memchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memchr_sse2(x, t, n);
  return find_forward<dispatch::Avx2>(x, t, n);
}
std::size_t memrchr_avx2(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memrchr_sse2(x, t, n);
  return find_backward<dispatch::Avx2>(x, t, n);
}

} // namespace tavo::memchr::detail
#endif
