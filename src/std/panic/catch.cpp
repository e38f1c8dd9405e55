// catch_unwind's machinery: the call inside the catching frame, and taking the payload back.
#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>

#include "unwind/catch_frame.hpp"
#include "unwind/exception.hpp"

namespace tavo::panic::detail {

bool try_call(void (*call)(void*), void* data, Box<Any>* payload) {
  void* exception = nullptr;
  if (tavo_unwind_try_frame(call, data, &exception) == 0) return false;
  __tavo_panic_cleanup(static_cast<_Unwind_Exception*>(exception), payload);
  panicking::panic_count::decrease();
  return true;
}

} // namespace tavo::panic::detail
