// layer: core
/// \file
/// Result<T, E>: a value or an error. Errors are values in this library; a Result that must hold
/// a value and does not panics with the error's Debug form and the caller's location.
///
/// Access, in the manner of std::expected:
/// - `value()`, `error()`: checked; on the other side they panic at the caller's location with
///   the texts of unwrap() and unwrap_err() ("called `Result::unwrap()` on an `Err` value:
///   <error's Debug>" and its unwrap_err() counterpart).
/// - `*r`, `r->`: UNCHECKED, like value_unchecked(): on an Err they are undefined behaviour. Use
///   them only where is_ok() has just been tested. (An operator cannot take the caller's
///   location, so a checked form could only report this header's line.)
/// - `value_unchecked()`, `error_unchecked()`: unchecked, for code that has already tested the
///   side; the library's own hot paths use these so that a tested result costs no second branch.
///
/// unwrap, expect and unwrap_err on a named Result check and return a reference, as value() and
/// error() do; on an rvalue they move the value or error out. The consuming operations
/// (unwrap_or, ok, err, map, map_err) take the Result as an rvalue: write `std::move(r).ok()` or
/// call them on a temporary; the Result is left holding a moved-from value or error of its side.
///
/// Example (examples/doc/result.cpp):
/// \include result.cpp
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <tavo/fmt/builders.hpp>
#include <tavo/panic/core.hpp>

namespace tavo::inline TAVO_ABI {

/// The error side of a Result, as in `return Err(io::Error::last_os_error());`: a Result<T, E>
/// is constructible from an Err<G> whose G converts to E.
template <class E>
struct Err {
  // A constructor rather than an aggregate: clang 14 has no parenthesised aggregate init, so
  // `Err(e)` would not compile there.
  /// Wraps `e`.
  constexpr explicit Err(E e) : error(std::move(e)) {}
  E error; ///< The error.
};
/// `Err(e)` deduces its error type from `e`.
template <class E>
Err(E) -> Err<E>;

// Machinery the classes name; defined at the end of this file.
namespace detail {
template <class E>
struct ErrSlot;
// The value of a Result<void, E>, as unwrap_err() shows it.
struct UnitDebug {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
};
template <class E>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void result_value_failed(const E& error, const Location& loc);
template <class T>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void result_error_failed(const T& value, const Location& loc);
} // namespace detail

/// A value of type T or an error of type E. Copyable and movable when T and E are; a moved-from
/// Result keeps its side and holds a moved-from value or error. Debug shows `Ok(<value's Debug>)`
/// or `Err(<error's Debug>)`.
template <class T, class E>
class [[nodiscard]] Result {
 public:
  /// The value type T.
  using value_type = T;
  /// The error type E.
  using error_type = E;

  // NOLINTBEGIN(bugprone-forwarding-reference-overload): the constraint excludes Result itself
  /// An Ok holding a T made from `v`.
  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&
      (!std::is_same_v<std::remove_cvref_t<U>, Result>)constexpr Result(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)
  /// An Err holding an E made from `e.error`.
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Result(Err<G> e)
      : v_(std::in_place_index<1>, detail::ErrSlot<E>{E(std::move(e.error))}) {}

  /// Whether it holds a value.
  constexpr bool is_ok() const noexcept { return v_.index() == 0; }
  /// Whether it holds an error.
  constexpr bool is_err() const noexcept { return v_.index() == 1; }
  /// Whether it holds a value, as is_ok().
  constexpr explicit operator bool() const noexcept { return is_ok(); }

  /// @{
  /// The value, checked: on an Err, panics at the caller's location with
  /// "called `Result::unwrap()` on an `Err` value: <error's Debug>" (the text alone when E has no
  /// Debug). Not noexcept: the panic unwinds. The rvalue form moves the value out.
  TAVO_MACHINERY constexpr T& value(TAVO_CALLER_PARAMS) & {
    if (is_err()) [[unlikely]]
      detail::result_value_failed(error_unchecked(), TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY constexpr const T& value(TAVO_CALLER_PARAMS) const& {
    if (is_err()) [[unlikely]]
      detail::result_value_failed(error_unchecked(), TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY constexpr T&& value(TAVO_CALLER_PARAMS) && {
    if (is_err()) [[unlikely]]
      detail::result_value_failed(error_unchecked(), TAVO_CALLER);
    return std::move(value_unchecked());
  }
  /// @}
  /// @{
  /// The error, checked: on an Ok, panics at the caller's location with
  /// "called `Result::unwrap_err()` on an `Ok` value: <value's Debug>" (the text alone when T has
  /// no Debug). The rvalue form moves the error out.
  TAVO_MACHINERY constexpr E& error(TAVO_CALLER_PARAMS) & {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(value_unchecked(), TAVO_CALLER);
    return error_unchecked();
  }
  TAVO_MACHINERY constexpr const E& error(TAVO_CALLER_PARAMS) const& {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(value_unchecked(), TAVO_CALLER);
    return error_unchecked();
  }
  TAVO_MACHINERY constexpr E&& error(TAVO_CALLER_PARAMS) && {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(value_unchecked(), TAVO_CALLER);
    return std::move(error_unchecked());
  }

  /// @}
  /// @{
  /// The value, unchecked: undefined behaviour on an Err. For code that has just tested is_ok().
  constexpr T& value_unchecked() & noexcept { return *std::get_if<0>(&v_); }
  constexpr const T& value_unchecked() const& noexcept { return *std::get_if<0>(&v_); }
  constexpr T&& value_unchecked() && noexcept { return std::move(*std::get_if<0>(&v_)); }
  /// @}
  /// @{
  /// The error, unchecked: undefined behaviour on an Ok. For code that has just tested is_err().
  constexpr E& error_unchecked() & noexcept { return std::get_if<1>(&v_)->error; }
  constexpr const E& error_unchecked() const& noexcept { return std::get_if<1>(&v_)->error; }
  constexpr E&& error_unchecked() && noexcept { return std::move(std::get_if<1>(&v_)->error); }
  /// @}
  /// @{
  /// The value's members, unchecked: undefined behaviour on an Err.
  constexpr T* operator->() noexcept { return std::get_if<0>(&v_); }
  constexpr const T* operator->() const noexcept { return std::get_if<0>(&v_); }
  /// @}
  /// @{
  /// The value, unchecked, as value_unchecked(): undefined behaviour on an Err.
  constexpr T& operator*() & noexcept { return value_unchecked(); }
  constexpr const T& operator*() const& noexcept { return value_unchecked(); }
  constexpr T&& operator*() && noexcept { return std::move(value_unchecked()); }

  /// @}
  /// @{
  /// The value, or a panic at the caller's location: "called `Result::unwrap()` on an `Err`
  /// value: <error's Debug>". On an rvalue the value is moved out; on a named result it stays
  /// there and a reference to it is returned, as std::expected::value() does.
  TAVO_MACHINERY T& unwrap(TAVO_CALLER_PARAMS) & {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(error_unchecked()),
                            TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY const T& unwrap(TAVO_CALLER_PARAMS) const& {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(error_unchecked()),
                            TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY T unwrap(TAVO_CALLER_PARAMS) && {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(error_unchecked()),
                            TAVO_CALLER);
    return std::move(value_unchecked());
  }
  /// @}
  /// @{
  /// As unwrap(), with `message` in place of unwrap()'s text: "<message>: <error's Debug>".
  TAVO_MACHINERY T& expect(Str message, TAVO_CALLER_PARAMS) & {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(error_unchecked()), TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY const T& expect(Str message, TAVO_CALLER_PARAMS) const& {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(error_unchecked()), TAVO_CALLER);
    return value_unchecked();
  }
  TAVO_MACHINERY T expect(Str message, TAVO_CALLER_PARAMS) && {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(error_unchecked()), TAVO_CALLER);
    return std::move(value_unchecked());
  }
  /// @}
  /// @{
  /// The error, or a panic at the caller's location: "called `Result::unwrap_err()` on an `Ok`
  /// value: <value's Debug>". Moved out of an rvalue, a reference into a named result.
  TAVO_MACHINERY E& unwrap_err(TAVO_CALLER_PARAMS) & {
    if (is_ok())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK,
                            fmt::debug_arg(value_unchecked()), TAVO_CALLER);
    return error_unchecked();
  }
  TAVO_MACHINERY const E& unwrap_err(TAVO_CALLER_PARAMS) const& {
    if (is_ok())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK,
                            fmt::debug_arg(value_unchecked()), TAVO_CALLER);
    return error_unchecked();
  }
  TAVO_MACHINERY E unwrap_err(TAVO_CALLER_PARAMS) && {
    if (is_ok())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK,
                            fmt::debug_arg(value_unchecked()), TAVO_CALLER);
    return std::move(error_unchecked());
  }
  /// @}
  /// Consumes the Result: its value, or `fallback` on an Err.
  T unwrap_or(T fallback) && {
    return is_ok() ? std::move(value_unchecked()) : std::move(fallback);
  }
  /// Consumes the Result: its value, or nullopt on an Err (the error is dropped).
  std::optional<T> ok() && {
    if (is_ok()) return std::move(value_unchecked());
    return std::nullopt;
  }
  /// Consumes the Result: its error, or nullopt on an Ok (the value is dropped).
  std::optional<E> err() && {
    if (is_err()) return std::move(error_unchecked());
    return std::nullopt;
  }
  /// Consumes the Result: an Ok of `f(value)`, or the same Err.
  template <class F>
  auto map(F&& f) && -> Result<std::invoke_result_t<F, T&&>, E> {
    if (is_ok()) return std::forward<F>(f)(std::move(value_unchecked()));
    return Err<E>{std::move(error_unchecked())};
  }
  /// Consumes the Result: the same Ok, or an Err of `f(error)`.
  template <class F>
  auto map_err(F&& f) && -> Result<T, std::invoke_result_t<F, E&&>> {
    if (is_err()) return Err{std::forward<F>(f)(std::move(error_unchecked()))};
    return std::move(value_unchecked());
  }

  /// Debug. It shows `Ok(<value's Debug>)` or `Err(<error's Debug>)`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (is_ok()) return f.debug_tuple("Ok").field(value_unchecked()).finish();
    return f.debug_tuple("Err").field(error_unchecked()).finish();
  }

 private:
  std::variant<T, detail::ErrSlot<E>> v_;
};

/// A result that carries no value: success, or an error of type E. The members mean what they do on
/// Result<T, E>; the value side is `()`, as Debug and the unwrap_err() panic show it.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  /// No value: void.
  using value_type = void;
  /// The error type E.
  using error_type = E;

  /// Success.
  constexpr Result() noexcept = default;
  /// An Err holding an E made from `e.error`.
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Result(Err<G> e) : err_(E(std::move(e.error))) {}

  /// Whether it is a success.
  constexpr bool is_ok() const noexcept { return !err_.has_value(); }
  /// Whether it holds an error.
  constexpr bool is_err() const noexcept { return err_.has_value(); }
  /// Whether it is a success, as is_ok().
  constexpr explicit operator bool() const noexcept { return is_ok(); }
  /// @{
  /// The error, checked: on an Ok, panics at the caller's location with
  /// "called `Result::unwrap_err()` on an `Ok` value: ()". The rvalue form moves the error out.
  TAVO_MACHINERY constexpr E& error(TAVO_CALLER_PARAMS) & {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return *err_;
  }
  TAVO_MACHINERY constexpr const E& error(TAVO_CALLER_PARAMS) const& {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return *err_;
  }
  TAVO_MACHINERY constexpr E&& error(TAVO_CALLER_PARAMS) && {
    if (is_ok()) [[unlikely]]
      detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return std::move(*err_);
  }
  /// @}
  /// @{
  /// The error, unchecked: undefined behaviour on an Ok.
  constexpr E& error_unchecked() & noexcept { return *err_; }
  constexpr const E& error_unchecked() const& noexcept { return *err_; }
  constexpr E&& error_unchecked() && noexcept { return std::move(*err_); }

  /// @}
  /// Nothing, or the unwrap() panic with the error's Debug form at the caller's location. Named
  /// results and temporaries alike: there is no value to move.
  TAVO_MACHINERY void unwrap(TAVO_CALLER_PARAMS) const {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(*err_), TAVO_CALLER);
  }
  /// Nothing, or a panic at the caller's location with "<message>: <error's Debug>".
  TAVO_MACHINERY void expect(Str message, TAVO_CALLER_PARAMS) const {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(*err_), TAVO_CALLER);
  }
  /// @{
  /// The error (moved out of an rvalue, a reference into a named result), or the unwrap_err()
  /// panic with "()" at the caller's location.
  TAVO_MACHINERY E& unwrap_err(TAVO_CALLER_PARAMS) & {
    if (is_ok()) detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return *err_;
  }
  TAVO_MACHINERY const E& unwrap_err(TAVO_CALLER_PARAMS) const& {
    if (is_ok()) detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return *err_;
  }
  TAVO_MACHINERY E unwrap_err(TAVO_CALLER_PARAMS) && {
    if (is_ok()) detail::result_error_failed(detail::UnitDebug{}, TAVO_CALLER);
    return std::move(*err_);
  }
  /// @}
  /// Consumes the Result: its error, or nullopt on a success.
  std::optional<E> err() && { return std::move(err_); }
  /// Consumes the Result: a success, or an Err of `f(error)`.
  template <class F>
  auto map_err(F&& f) && -> Result<void, std::invoke_result_t<F, E&&>> {
    if (is_err()) return Err{std::forward<F>(f)(std::move(*err_))};
    return {};
  }

  /// Debug. It shows `Ok(())` or `Err(<error's Debug>)`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (is_ok()) return f.debug_tuple("Ok").field(detail::UnitDebug{}).finish();
    return f.debug_tuple("Err").field(*err_).finish();
  }

 private:
  // Empty means success; the presence of an error is the only state kept.
  std::optional<E> err_;
};

namespace detail {
template <class E>
struct ErrSlot {
  E error;
};

// The panics of the checked accessors: unwrap()'s and unwrap_err()'s texts with the other side's
// Debug form. A side without a Debug form cannot be shown; the text then stands alone, as
// option::expect_failed writes it. Out of line and cold, so a checked access inlines as a test
// and a branch.
template <class E>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void result_value_failed(const E& error,
                                                               const Location& loc) {
  if constexpr (fmt::supports<E, fmt::Trait::Debug>())
    result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(error), loc);
  else
    option::expect_failed(panic_messages::RESULT_UNWRAP_ERR, loc);
}
template <class T>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void result_error_failed(const T& value,
                                                               const Location& loc) {
  if constexpr (fmt::supports<T, fmt::Trait::Debug>())
    result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK, fmt::debug_arg(value), loc);
  else
    option::expect_failed(panic_messages::RESULT_UNWRAP_ERR_ON_OK, loc);
}
} // namespace detail

} // namespace tavo
