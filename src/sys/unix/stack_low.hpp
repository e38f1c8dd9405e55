// The lowest address of the calling thread's stack, or 0 when the system cannot say; each host
// asks in its cheapest way.
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

usize current_stack_low() noexcept;

} // namespace tavo::sys::unix
