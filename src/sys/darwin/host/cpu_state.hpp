// The macOS kernel turns the AVX-512 state on per thread at its first AVX-512 instruction, so
// XCR0 may not show it yet; the kernel's own answer is authoritative.
#pragma once

#include "sys/darwin/sdk.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::detect::os {

inline bool saves_avx512_state(uint64_t xcr0) noexcept {
  (void)xcr0;
  int value = 0;
  size_t len = sizeof value;
  return sysctlbyname("hw.optional.avx512f", &value, &len, nullptr, 0) == 0 && value != 0;
}

} // namespace tavo::detect::os
