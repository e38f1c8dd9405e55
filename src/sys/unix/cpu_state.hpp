// Which processor register state the operating system saves on a context switch, as far as
// feature detection needs to know it. The processor reports what the OS enabled through XCR0;
// where an OS enables a state lazily, XCR0 alone does not tell, and the answer comes from here.
#pragma once

#include <cstdint>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

namespace tavo::sys::unix {

inline constexpr std::uint64_t XCR0_SSE = 1u << 1;
inline constexpr std::uint64_t XCR0_AVX = 1u << 2;
// Opmask registers, the upper halves of ZMM0-15 and ZMM16-31.
inline constexpr std::uint64_t XCR0_AVX512 = (1u << 5) | (1u << 6) | (1u << 7);

// Whether threads of this process may use the AVX-512 registers, given XCR0 as read by xgetbv.
inline bool os_saves_avx512_state(std::uint64_t xcr0) noexcept {
#if defined(__APPLE__)
  // The macOS kernel turns the AVX-512 state on per thread at its first AVX-512 instruction, so
  // XCR0 may not show it yet; the kernel's own answer is authoritative.
  (void)xcr0;
  int value = 0;
  size_t len = sizeof value;
  return sysctlbyname("hw.optional.avx512f", &value, &len, nullptr, 0) == 0 && value != 0;
#else
  // Linux enables the state up front for every thread, so XCR0 is the answer.
  return (xcr0 & XCR0_AVX512) == XCR0_AVX512;
#endif
}

} // namespace tavo::sys::unix
