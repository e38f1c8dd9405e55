// The AVX-512 byte search: the vector loop of memchr_vector.hpp over 64-byte lanes for long
// texts, over the 32-byte ones below LONG, where the wider loop's longer ends cost more than its
// steps save. This file is compiled for AVX-512 F/BW/VL and is only called on processors that
// have them; see memchr_vector.hpp for what it may include.
#if defined(__x86_64__)
#include "core/slice/memchr_vector.hpp"

namespace tavo::inline TAVO_ABI::memchr::detail {

namespace {
constexpr std::size_t LONG = 2048;
} // namespace

std::size_t memchr_avx512(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memchr_sse2(x, t, n);
  if (n < LONG) return find_forward<dispatch::Avx2>(x, t, n);
  return find_forward<dispatch::Avx512>(x, t, n);
}
std::size_t memrchr_avx512(std::uint8_t x, const std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 64) return memrchr_sse2(x, t, n);
  if (n < LONG) return find_backward<dispatch::Avx2>(x, t, n);
  return find_backward<dispatch::Avx512>(x, t, n);
}

} // namespace tavo::memchr::detail
#endif
