// layer: std
// The runtime's last-resort output. `dumb_print` formats straight to standard error (descriptor
// 2) through a stack buffer: no lock, no heap, every write error ignored, so it works when
// nothing else does. `rtabort` is the fatal-error path: "fatal runtime error: {}\n" through
// dumb_print, then abort(), with no cleanup and no unwinding.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::rt {

TAVO_API void dumb_print(const fmt::Arguments& args);

template <fmt::detail::Lit S, class... A>
void dumb_print(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  dumb_print(b.arguments());
}

[[noreturn]] TAVO_API TAVO_COLD void rtabort(const fmt::Arguments& message);
[[noreturn]] TAVO_API TAVO_COLD void rtabort(Str message);

// rtabort("lock failed: {}"_f, code)
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void rtabort(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  rtabort(b.arguments());
}

} // namespace tavo::rt
