// Per-thread set-up for the stack-overflow handler.
#include "std/rt/thread_setup.hpp"

#include <new>

#include "sys/unix/stack_overflow.hpp"

namespace tavo::inline TAVO_ABI::rt::detail {

namespace so = sys::unix::stack_overflow;
// The header only forward-declares the handler's namespace, so handler_ is raw bytes; this keeps
// the placement new below within them.
static_assert(sizeof(so::Handler) <= 16 && alignof(so::Handler) <= 8);

ThreadSetup::ThreadSetup(const char* name) {
  so::ThreadRecord& r = so::current_record();
  r.guard = so::guard_current();
  r.name = name;
  ::new (handler_) so::Handler(so::make_handler());
}

ThreadSetup::ThreadSetup(const char* name, const so::GuardRange* guard) {
  so::ThreadRecord& r = so::current_record();
  // The range is copied, so the pointer need only be valid during this call; null records no
  // guard.
  r.guard = guard ? std::optional<so::GuardRange>(*guard) : std::nullopt;
  r.name = name;
  ::new (handler_) so::Handler(so::make_handler());
}

ThreadSetup::~ThreadSetup() {
  // Built by placement new, the handler needs an explicit destructor call.
  std::launder(reinterpret_cast<so::Handler*>(handler_))->~Handler();
  // Also drops the borrowed name pointer.
  so::current_record() = so::ThreadRecord{};
}

} // namespace tavo::rt::detail
