// layer: core
// Checked access to an optional value for C++ callers: `tavo::unwrap(opt)` and
// `tavo::expect(opt, "msg")` return the value, or panic at the caller's position with
// "called `Option::unwrap()` on a `None` value" or with the message alone. They keep the value
// category of the argument: an lvalue gives a reference, an rvalue moves the value out.
#pragma once

#include <optional>

#include <tavo/panic.hpp>

namespace tavo {

template <class T>
TAVO_MACHINERY T& unwrap(std::optional<T>& o, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(panic_messages::OPTION_UNWRAP_NONE, TAVO_CALLER);
  return *o;
}
template <class T>
TAVO_MACHINERY const T& unwrap(const std::optional<T>& o, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(panic_messages::OPTION_UNWRAP_NONE, TAVO_CALLER);
  return *o;
}
template <class T>
TAVO_MACHINERY T unwrap(std::optional<T>&& o, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(panic_messages::OPTION_UNWRAP_NONE, TAVO_CALLER);
  return std::move(*o);
}

template <class T>
TAVO_MACHINERY T& expect(std::optional<T>& o, Str message, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(message, TAVO_CALLER);
  return *o;
}
template <class T>
TAVO_MACHINERY const T& expect(const std::optional<T>& o, Str message, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(message, TAVO_CALLER);
  return *o;
}
template <class T>
TAVO_MACHINERY T expect(std::optional<T>&& o, Str message, TAVO_CALLER_PARAMS) {
  if (!o.has_value()) [[unlikely]]
    option::expect_failed(message, TAVO_CALLER);
  return std::move(*o);
}

} // namespace tavo
