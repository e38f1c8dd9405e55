// The exception object that carries a panic through the platform unwinder, and the four fixed
// entry points that start an unwind, take the payload back at a catching frame, and end the
// process when foreign code mishandles a panic or a foreign exception reaches a catching frame.
#pragma once

#include <cstdint>

#include <unwind.h>

#include <tavo/panic/payload.hpp>

namespace tavo::inline TAVO_ABI::unwind {

// "VUX\0TAVO" read as a big-endian number.
inline constexpr std::uint64_t TAVO_EXCEPTION_CLASS = 0x565558005441564Full;

// The 80-byte exception object: a 64-byte unwinder header (class, clean-up routine, six private
// words), then the payload (its box: object and type description). The system unwinder's own
// header is the first 32 bytes; the remaining private words stay zero, so the object keeps the
// same layout on unwinders that use all six. The header must be 16-aligned on x86-64.
struct alignas(16) Exception {
  _Unwind_Exception header;
  std::uint64_t private_rest[(64 - sizeof(_Unwind_Exception)) / 8];
  Box<Any> payload;
};
static_assert(sizeof(_Unwind_Exception) <= 64 && sizeof(_Unwind_Exception) % 8 == 0);
static_assert(sizeof(Box<Any>) == 16);
static_assert(sizeof(Exception) == 80 && alignof(Exception) == 16);

// Writes "fatal runtime error: {msg}\n" to standard error (errors ignored) and aborts.
[[noreturn]] void fatal(Str msg) noexcept;

// The exception object for `payload` (its box taken out of it), and its release when the
// unwinder did not take it.
Exception* new_exception(panic::BoxMeUp* payload);
void free_exception(Exception* e) noexcept;

// __tavo_start_panic inlined into its caller: the unwinder walks every frame between the raise
// and the catching frame twice, so the panic path keeps them few.
[[gnu::always_inline]] inline std::uint32_t start_panic(panic::BoxMeUp* payload) {
  Exception* e = new_exception(payload);
  const _Unwind_Reason_Code code = _Unwind_RaiseException(&e->header);
  // The unwinder gave up before any frame was unwound: the exception is still ours.
  free_exception(e);
  return static_cast<std::uint32_t>(code);
}

} // namespace tavo::unwind

extern "C" {
// Takes the payload out of `payload` and raises it; returns only when the unwinder could not
// start (for instance, no catching frame: _URC_END_OF_STACK), with its reason code.
TAVO_API std::uint32_t __tavo_start_panic(tavo::panic::BoxMeUp* payload);
// At a catching frame: the payload of a panic (the exception object is freed); a foreign
// exception is disposed of and the process ends ("Tavo cannot catch foreign exceptions").
// The payload is moved into *payload (a C function cannot return a C++ object).
TAVO_API void __tavo_panic_cleanup(_Unwind_Exception* exception, tavo::Box<tavo::Any>* payload);
[[noreturn]] TAVO_API void __tavo_drop_panic();
[[noreturn]] TAVO_API void __tavo_foreign_exception();
}
