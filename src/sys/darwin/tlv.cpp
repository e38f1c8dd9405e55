// _tlv_atexit: the system's own.
#include "sys/macos/tlv.hpp"

#include "sys/darwin/sdk.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

void _tlv_atexit(void (*func)(void*), void* obj) noexcept {
  ::_tlv_atexit(func, obj);
}

} // namespace tavo::sys::macos
