// Linux enables the AVX-512 state up front for every thread, so XCR0 is the answer.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::detect::os {

inline bool saves_avx512_state(uint64_t xcr0) noexcept {
  return (xcr0 & XCR0_AVX512) == XCR0_AVX512;
}

} // namespace tavo::detect::os
