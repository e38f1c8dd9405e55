// Raising a panic as an unwinder exception, and taking it back.
#include "unwind/exception.hpp"

#include <cstdlib>
#include <new>

#include <tavo/alloc.hpp>

#include "sys/unix/stdio.hpp"

namespace tavo::inline TAVO_ABI::unwind {

void fatal(Str msg) noexcept {
  // No formatting machinery: this runs when the runtime is already in trouble.
  static constexpr char prefix[] = "fatal runtime error: ";
  (void)sys::unix::write_all_fd(2, prefix, sizeof prefix - 1);
  (void)sys::unix::write_all_fd(2, msg.data(), msg.len());
  (void)sys::unix::write_all_fd(2, "\n", 1);
  std::abort();
}

void free_exception(Exception* e) noexcept {
  e->~Exception();
  __tavo_dealloc(e, sizeof(Exception), alignof(Exception));
}

namespace {

// Called by the unwinder when foreign code disposes of a panic instead of rethrowing it.
void exception_cleanup(_Unwind_Reason_Code, _Unwind_Exception* header) {
  free_exception(reinterpret_cast<Exception*>(header));
  __tavo_drop_panic();
}

} // namespace

// Its own function, so that no local with a destructor is alive across the raise: the raising
// frame then has no clean-up for the unwinder to stop at.
Exception* new_exception(panic::BoxMeUp* payload) {
  Box<Any> box = payload->take_box();
  void* mem = __tavo_alloc(sizeof(Exception), alignof(Exception));
  if (mem == nullptr) __tavo_alloc_error_handler(sizeof(Exception), alignof(Exception));
  auto* e = ::new (mem) Exception{};
  e->header.exception_class = TAVO_EXCEPTION_CLASS;
  e->header.exception_cleanup = &exception_cleanup;
  e->payload = std::move(box);
  return e;
}

} // namespace tavo::unwind

using tavo::unwind::Exception;

extern "C" std::uint32_t __tavo_start_panic(tavo::panic::BoxMeUp* payload) {
  return tavo::unwind::start_panic(payload);
}

extern "C" void __tavo_panic_cleanup(_Unwind_Exception* header, tavo::Box<tavo::Any>* out) {
  if (header->exception_class != tavo::unwind::TAVO_EXCEPTION_CLASS) {
    _Unwind_DeleteException(header);
    __tavo_foreign_exception();
  }
  auto* e = reinterpret_cast<Exception*>(header);
  *out = std::move(e->payload);
  tavo::unwind::free_exception(e);
}

extern "C" void __tavo_drop_panic() {
  tavo::unwind::fatal("Tavo panics must be rethrown");
}

extern "C" void __tavo_foreign_exception() {
  tavo::unwind::fatal("Tavo cannot catch foreign exceptions");
}
