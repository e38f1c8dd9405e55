// tavo_eh_personality: the routine the unwinder calls for every frame of Tavo code (and for the
// library's catching frame), in both phases, to learn whether the frame catches the exception,
// has clean-up code to run, or has nothing to do.
#include <cstdint>

#include <unwind.h>

#include <tavo/config.hpp>

#include "unwind/lsda.hpp"

namespace {

using namespace tavo::unwind;

tavo::usize text_base(void* cx) {
  return static_cast<tavo::usize>(_Unwind_GetTextRelBase(static_cast<_Unwind_Context*>(cx)));
}
tavo::usize data_base(void* cx) {
  return static_cast<tavo::usize>(_Unwind_GetDataRelBase(static_cast<_Unwind_Context*>(cx)));
}

} // namespace

extern "C" TAVO_API _Unwind_Reason_Code tavo_eh_personality(int version, _Unwind_Action actions,
                                                            std::uint64_t /*exception_class*/,
                                                            _Unwind_Exception* exception,
                                                            _Unwind_Context* context) {
  if (version != 1) return _URC_FATAL_PHASE1_ERROR;
  const void* lsda = _Unwind_GetLanguageSpecificData(context);
  int before = 0;
  tavo::usize ip = static_cast<tavo::usize>(_Unwind_GetIPInfo(context, &before));
  if (!before) ip -= 1;
  FrameContext cx;
  cx.ip = ip;
  cx.function_start = static_cast<tavo::usize>(_Unwind_GetRegionStart(context));
  cx.unwinder = context;
  cx.text_base = &text_base;
  cx.data_base = &data_base;
  const auto found = find_eh_action(lsda, LsdaReader::unbounded(lsda), cx);
  if (!found) return _URC_FATAL_PHASE1_ERROR;
  const FrameAction a = *found;
  if (actions & _UA_SEARCH_PHASE) {
    switch (a.kind) {
    case FrameAction::NoAction:
    case FrameAction::RunCleanup: return _URC_CONTINUE_UNWIND;
    case FrameAction::CatchAt: return _URC_HANDLER_FOUND;
    case FrameAction::TerminateUnwind: return _URC_FATAL_PHASE1_ERROR;
    }
    return _URC_FATAL_PHASE1_ERROR;
  }
  switch (a.kind) {
  case FrameAction::NoAction: return _URC_CONTINUE_UNWIND;
  case FrameAction::CatchAt:
    // A forced unwind (thread exit, cancellation) must reach the end of the thread: a catching
    // frame lets it pass, as a catch-all that rethrows would.
    if (actions & _UA_FORCE_UNWIND) return _URC_CONTINUE_UNWIND;
    [[fallthrough]];
  case FrameAction::RunCleanup:
    _Unwind_SetGR(context, __builtin_eh_return_data_regno(0),
                  reinterpret_cast<_Unwind_Word>(exception));
    _Unwind_SetGR(context, __builtin_eh_return_data_regno(1), 0);
    _Unwind_SetIP(context, a.landing_pad);
    return _URC_INSTALL_CONTEXT;
  case FrameAction::TerminateUnwind: return _URC_FATAL_PHASE2_ERROR;
  }
  return _URC_FATAL_PHASE2_ERROR;
}
