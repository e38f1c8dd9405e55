// The panic backtrace setting: TAVO_BACKTRACE read once and cached in an atomic word
// (0 = not read yet, 1 = runtime-disabled, 2 = short, 3 = full); and the live trace that the
// default panic report prints.
#include "std/backtrace/env.hpp"

#include <atomic>

#include <tavo/env.hpp>

#include "std/backtrace/printing.hpp"

namespace tavo::inline TAVO_ABI::backtrace {

namespace {
std::atomic<std::uint8_t> ENABLED{0};
} // namespace

TavoBacktrace tavo_backtrace_env() {
  std::uint8_t cached = ENABLED.load(std::memory_order_relaxed);
  if (cached == 0) {
    // The raw bytes of the variable, no text check.
    const std::optional<ffi::OsString> v = env::var_os(ffi::OsStr("TAVO_BACKTRACE"));
    if (!v || *v == "0")
      cached = 1;
    else if (*v == "full")
      cached = 3;
    else
      cached = 2;
    ENABLED.store(cached, std::memory_order_relaxed);
  }
  switch (cached) {
  case 1: return {TavoBacktrace::RuntimeDisabled};
  case 2: return {TavoBacktrace::Print, PrintFmt::Short};
  default: return {TavoBacktrace::Print, PrintFmt::Full};
  }
}

namespace detail {

void print_panic_backtrace(fmt::Write& out, PrintFmt format) {
  using namespace tavo::literals;
  auto guard = lock();
  (void)fmt::write_to(out, "{}"_f, DisplayBacktrace{format});
}

} // namespace detail
} // namespace tavo::backtrace
