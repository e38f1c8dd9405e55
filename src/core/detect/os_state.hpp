// Which processor register state the operating system saves on a context switch, as far as
// feature detection needs to know it. The processor reports what the OS enabled through XCR0;
// where an OS enables a state lazily, XCR0 alone does not tell, and the answer comes from the
// host's header: the one host fact the core reads (it calls no function of the sys layer).
#pragma once

#include <stdint.h>

namespace tavo::inline TAVO_ABI::detect::os {

inline constexpr uint64_t XCR0_SSE = 1u << 1;
inline constexpr uint64_t XCR0_AVX = 1u << 2;
// Opmask registers, the upper halves of ZMM0-15 and ZMM16-31.
inline constexpr uint64_t XCR0_AVX512 = (1u << 5) | (1u << 6) | (1u << 7);

// Whether threads of this process may use the AVX-512 registers, given XCR0 as read by xgetbv.
// Inline, from the host's header.
bool saves_avx512_state(uint64_t xcr0) noexcept;

} // namespace tavo::detect::os

#include "host/cpu_state.hpp"
