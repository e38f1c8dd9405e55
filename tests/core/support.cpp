// The freestanding layer's tests supply the panic implementation themselves: it records the
// PanicInfo and leaves by throwing, so each message can be compared exactly.
#include "core/support.hpp"

extern "C" void tavo_begin_unwind(const tavo::PanicInfo* info) {
  tavo::test::PanicRecord r;
  if (const tavo::fmt::Arguments* m = info->message()) {
    r.had_message = true;
    r.message = tavo::test::render(*m);
  }
  r.file = std::string(info->location().file().view());
  r.line = info->location().line();
  r.col = info->location().column();
  r.payload_is_none = info->payload().is<tavo::NoPayload>();
  throw tavo::test::PanicCaught{r};
}
