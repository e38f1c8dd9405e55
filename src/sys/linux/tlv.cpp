// _tlv_atexit on Linux: the C++ runtime's thread-exit hook, which runs its registrations in
// reverse order at thread exit (and at exit() for the main thread), including ones added while
// it runs.
#include "sys/macos/tlv.hpp"

extern "C" int __cxa_thread_atexit_impl(void (*func)(void*), void* obj, void* dso_symbol);
extern "C" void* __dso_handle;

namespace tavo::inline TAVO_ABI::sys::macos {

void _tlv_atexit(void (*func)(void*), void* obj) noexcept {
  (void)__cxa_thread_atexit_impl(func, obj, &__dso_handle);
}

} // namespace tavo::sys::macos
