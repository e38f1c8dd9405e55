// The AVX2 UTF-8 scan: the loop of utf8_vector.hpp over 32-byte lanes. This file is
// compiled for AVX2 and is only called on processors that have it; see utf8_vector.hpp
// for what it may include.
#if defined(__x86_64__)
#include "core/str/utf8_vector.hpp"

namespace tavo::inline TAVO_ABI::str::detail {

std::size_t utf8_scan_avx2(const std::uint8_t* v, std::size_t len) noexcept {
  return utf8_scan<dispatch::Avx2>(v, len);
}

} // namespace tavo::str::detail
#endif
