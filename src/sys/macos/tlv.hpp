// The macOS thread-exit registration of thread-local destructors:
//   void _tlv_atexit(void (*func)(void* obj), void* obj);
// registers func(obj) to run when the calling thread exits, after which the thread's
// thread-local variables are released. Registrations made while those calls run (by one of the
// functions themselves) are run too, before the thread's storage goes away.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

void _tlv_atexit(void (*func)(void*), void* obj) noexcept;

} // namespace tavo::sys::macos
