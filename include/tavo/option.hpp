// layer: core
/// \file
/// Checked access to an optional value: `tavo::unwrap(opt)` and `tavo::expect(opt, "msg")`
/// return the value, or panic at the caller's position with
/// "called `Option::unwrap()` on a `None` value" or with the message alone. They keep the value
/// category of the argument: an lvalue gives a reference, an rvalue moves the value out.
///
/// The optional type is std::optional, so its own accessors keep the standard's meaning, as
/// Result's do in the same manner (tavo/result.hpp): `*opt` and `opt->` are UNCHECKED (undefined
/// behaviour on an empty optional), and `opt.value()` throws std::bad_optional_access, which is
/// not a panic: it is a foreign exception to the runtime, which ends the process with a fatal
/// error rather than a panic report. Use unwrap or expect for a checked access.
///
/// Example (examples/doc/option.cpp):
/// \include option.cpp
#pragma once

#include <optional>

#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI {

/// The value held by `o`: a reference into it for an lvalue, the value moved out for an rvalue.
/// Panics at the caller's location with "called `Option::unwrap()` on a `None` value" when `o`
/// is empty.
/// @{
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
/// @}

/// The value held by `o`, as unwrap() gives it; when `o` is empty, panics at the caller's
/// location with `message` alone as the panic message.
/// @{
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

/// @}

} // namespace tavo
