// Walking the stack with the platform unwinder. Each callback runs under an armed bomb: a panic
// out of it panics again while unwinding, which ends the process.
#include <unwind.h>

#include <tavo/backtrace.hpp>
#include <tavo/panic.hpp>

#include "std/backtrace/printing.hpp"

namespace tavo::inline TAVO_ABI::backtrace {

using namespace tavo::literals;

Frame Frame::cloned(usize ip, usize sp, usize) noexcept {
  Frame f;
  f.ip_ = ip;
  f.sp_ = sp;
  return f;
}

Frame Frame::raw(void* unwind_context) noexcept {
  Frame f;
  f.context_ = unwind_context;
  return f;
}

usize Frame::ip() const noexcept {
  return context_ ? usize(_Unwind_GetIP(static_cast<_Unwind_Context*>(context_))) : ip_;
}

usize Frame::sp() const noexcept {
  return context_ ? usize(_Unwind_GetCFA(static_cast<_Unwind_Context*>(context_))) : sp_;
}

Frame Frame::clone() const noexcept {
  return cloned(ip(), sp(), symbol_address());
}

fmt::Result Frame::fmt_debug(fmt::Formatter& f) const {
  const void* ip_ptr = reinterpret_cast<const void*>(ip());
  const void* sym_ptr = reinterpret_cast<const void*>(symbol_address());
  return f.debug_struct("Frame").field("ip", ip_ptr).field("symbol_address", sym_ptr).finish();
}

namespace {

struct Bomb {
  bool enabled = true;
  ~Bomb() noexcept(false) {
    if (enabled) TAVO_PANIC("cannot panic during the backtrace function");
  }
};

} // namespace

_Unwind_Reason_Code detail::trace_fn(_Unwind_Context* ctx, void* arg) {
  Walk& w = *static_cast<Walk*>(arg);
  const Frame frame = Frame::raw(ctx);
  Bomb bomb;
  const bool keep_going = w.callback(frame, w.context);
  bomb.enabled = false;
  // Any other code ends the walk; 9 is the unwinder interface's failure code.
  return keep_going ? _URC_NO_REASON : static_cast<_Unwind_Reason_Code>(9);
}

void trace(TraceCallback callback, void* context) {
  detail::Walk w{callback, context};
  _Unwind_Backtrace(detail::trace_fn, &w);
}

} // namespace tavo::backtrace
