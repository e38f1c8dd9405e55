// The short-backtrace markers and typed wrappers around them. A short backtrace shows the
// frames between the innermost `__tavo_end_short_backtrace` (the panic machinery inside it is
// hidden) and the outermost `__tavo_begin_short_backtrace` (the start-up code outside it), less
// the TAVO_MACHINERY functions next to either marker (tavo/backtrace.hpp).
#pragma once

#include <utility>

#include <tavo/config.hpp>

extern "C" {
TAVO_API void __tavo_begin_short_backtrace(void (*f)(void*), void* data);
TAVO_API void __tavo_end_short_backtrace(void (*f)(void*), void* data);
}

namespace tavo::inline TAVO_ABI::unwind {

// Tagged machinery (tavo/config.hpp): unoptimised builds keep these as frames of their own.
template <class F>
TAVO_MACHINERY void begin_short_backtrace(F&& f) {
  __tavo_begin_short_backtrace([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); },
                               &f);
}
template <class F>
TAVO_MACHINERY void end_short_backtrace(F&& f) {
  __tavo_end_short_backtrace([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
}

} // namespace tavo::unwind
