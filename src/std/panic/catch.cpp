// catch_unwind's machinery after the catching frame caught a panic: taking the payload back.
#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>

#include "unwind/exception.hpp"

namespace tavo::inline TAVO_ABI::panic::detail {

void take_caught_payload(void* exception, Box<Any>* payload) {
  __tavo_panic_cleanup(static_cast<_Unwind_Exception*>(exception), payload);
  panicking::panic_count::decrease();
}

} // namespace tavo::panic::detail
