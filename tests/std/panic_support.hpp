// Catching a panic in-process: the message a callable panics with, with the report silenced.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <tavo/panic/runtime.hpp>

namespace tavo::test {

// The panic's message (its text payload), or nullopt when f returns normally. A payload that is
// not text comes back as "<not text>".
template <class F>
std::optional<std::string> panic_message(F&& f) {
  tavo::panic::set_hook([](const tavo::PanicInfo&) {});
  auto r = tavo::panic::catch_unwind([&] { std::forward<F>(f)(); });
  (void)tavo::panic::take_hook();
  if (r.is_ok()) return std::nullopt;
  const tavo::Any& p = *r.error();
  if (const auto* s = tavo::downcast_ref<tavo::String>(p)) return std::string(s->as_str().view());
  if (const auto* s = tavo::downcast_ref<tavo::Str>(p)) return std::string(s->view());
  return std::string("<not text>");
}

} // namespace tavo::test
