// layer: core
// Result<T, E>: a value or an error. Errors are values in this library; a Result that must hold
// a value and does not panics with the error's Debug form and the caller's location.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <tavo/fmt/builders.hpp>
#include <tavo/panic/core.hpp>

namespace tavo {

// The error side, as in `return Err(io::Error::last_os_error());`.
// A constructor rather than an aggregate: clang 14 has no parenthesised aggregate init, so
// `Err(e)` would not compile there.
template <class E>
struct Err {
  constexpr explicit Err(E e) : error(std::move(e)) {}
  E error;
};
template <class E>
Err(E) -> Err<E>;

namespace detail {
template <class E>
struct ErrSlot {
  E error;
};
} // namespace detail

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T>
  requires std::is_constructible_v<T, U&&> &&
      (!std::is_same_v<std::remove_cvref_t<U>, Result>)constexpr Result(U&& v)
      : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Result(Err<G> e)
      : v_(std::in_place_index<1>, detail::ErrSlot<E>{E(std::move(e.error))}) {}

  constexpr bool is_ok() const noexcept { return v_.index() == 0; }
  constexpr bool is_err() const noexcept { return v_.index() == 1; }
  constexpr explicit operator bool() const noexcept { return is_ok(); }

  // Unchecked access; callers test is_ok() first (or use unwrap).
  constexpr T& value() & noexcept { return *std::get_if<0>(&v_); }
  constexpr const T& value() const& noexcept { return *std::get_if<0>(&v_); }
  constexpr T&& value() && noexcept { return std::move(*std::get_if<0>(&v_)); }
  constexpr E& error() & noexcept { return std::get_if<1>(&v_)->error; }
  constexpr const E& error() const& noexcept { return std::get_if<1>(&v_)->error; }
  constexpr E&& error() && noexcept { return std::move(std::get_if<1>(&v_)->error); }
  constexpr T* operator->() noexcept { return std::get_if<0>(&v_); }
  constexpr const T* operator->() const noexcept { return std::get_if<0>(&v_); }
  constexpr T& operator*() & noexcept { return value(); }
  constexpr const T& operator*() const& noexcept { return value(); }

  TAVO_MACHINERY T unwrap(TAVO_CALLER_PARAMS) && {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(error()),
                            TAVO_CALLER);
    return std::move(value());
  }
  TAVO_MACHINERY T expect(Str message, TAVO_CALLER_PARAMS) && {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(error()), TAVO_CALLER);
    return std::move(value());
  }
  TAVO_MACHINERY E unwrap_err(TAVO_CALLER_PARAMS) && {
    if (is_ok())
      result::unwrap_failed("called `Result::unwrap_err()` on an `Ok` value",
                            fmt::debug_arg(value()), TAVO_CALLER);
    return std::move(error());
  }
  T unwrap_or(T fallback) && { return is_ok() ? std::move(value()) : std::move(fallback); }
  std::optional<T> ok() && {
    if (is_ok()) return std::move(value());
    return std::nullopt;
  }
  std::optional<E> err() && {
    if (is_err()) return std::move(error());
    return std::nullopt;
  }
  template <class F>
  auto map(F&& f) && -> Result<std::invoke_result_t<F, T&&>, E> {
    if (is_ok()) return std::forward<F>(f)(std::move(value()));
    return Err<E>{std::move(error())};
  }
  template <class F>
  auto map_err(F&& f) && -> Result<T, std::invoke_result_t<F, E&&>> {
    if (is_err()) return Err{std::forward<F>(f)(std::move(error()))};
    return std::move(value());
  }

  // Debug: Ok(value) or Err(error).
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (is_ok()) return f.debug_tuple("Ok").field(value()).finish();
    return f.debug_tuple("Err").field(error()).finish();
  }

 private:
  std::variant<T, detail::ErrSlot<E>> v_;
};

// A result that carries no value: success, or an error.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr Result() noexcept = default;
  template <class G>
  requires std::is_constructible_v<E, G&&>
  constexpr Result(Err<G> e) : err_(E(std::move(e.error))) {}

  constexpr bool is_ok() const noexcept { return !err_.has_value(); }
  constexpr bool is_err() const noexcept { return err_.has_value(); }
  constexpr explicit operator bool() const noexcept { return is_ok(); }
  constexpr E& error() & noexcept { return *err_; }
  constexpr const E& error() const& noexcept { return *err_; }
  constexpr E&& error() && noexcept { return std::move(*err_); }

  TAVO_MACHINERY void unwrap(TAVO_CALLER_PARAMS) && {
    if (is_err())
      result::unwrap_failed(panic_messages::RESULT_UNWRAP_ERR, fmt::debug_arg(*err_), TAVO_CALLER);
  }
  TAVO_MACHINERY void expect(Str message, TAVO_CALLER_PARAMS) && {
    if (is_err()) result::unwrap_failed(message, fmt::debug_arg(*err_), TAVO_CALLER);
  }
  TAVO_MACHINERY E unwrap_err(TAVO_CALLER_PARAMS) && {
    if (is_ok()) {
      static constexpr Str unit = "()";
      result::unwrap_failed("called `Result::unwrap_err()` on an `Ok` value",
                            fmt::display_arg(unit), TAVO_CALLER);
    }
    return std::move(*err_);
  }
  std::optional<E> err() && { return std::move(err_); }
  template <class F>
  auto map_err(F&& f) && -> Result<void, std::invoke_result_t<F, E&&>> {
    if (is_err()) return Err{std::forward<F>(f)(std::move(*err_))};
    return {};
  }

  fmt::Result fmt_debug(fmt::Formatter& f) const {
    if (is_ok()) return f.debug_tuple("Ok").field(Unit{}).finish();
    return f.debug_tuple("Err").field(*err_).finish();
  }

 private:
  struct Unit {
    fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
  };
  std::optional<E> err_;
};

} // namespace tavo
