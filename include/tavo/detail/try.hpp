// layer: core
// TAVO_TRY(expr): passes an error on. It evaluates `expr` (a Result, or an fmt::Result) once; on
// an error it returns that error from the enclosing function, whose result type must take it;
// else it stands for the value (nothing for a Result<void> or an fmt::Result):
//   auto fd = TAVO_TRY(open_file(path));
//   TAVO_TRY(fd.write_all(bytes));
// A GNU statement expression (g++ and clang have them), since only a macro can return from the
// function it is written in.
#pragma once

#include <type_traits>
#include <utility>

#include <tavo/fmt/core.hpp>
#include <tavo/result.hpp>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::detail {

template <class R>
inline constexpr bool IS_FMT_RESULT = std::is_same_v<std::remove_cvref_t<R>, fmt::Result>;

// What the enclosing function returns for an error of r.
template <class R>
auto try_error(R&& r) {
  if constexpr (IS_FMT_RESULT<R>)
    return fmt::Error{};
  else
    return ::tavo::Err(std::forward<R>(r).error_unchecked());
}

// The value of an r that holds one.
template <class R>
decltype(auto) try_value(R&& r) noexcept {
  if constexpr (!IS_FMT_RESULT<R>)
    if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
      return std::forward<R>(r).value_unchecked();
}

} // namespace tavo::inline TAVO_ABI::detail

#define TAVO_TRY(...)                                                                              \
  __extension__({                                                                                  \
    auto&& tavo_try_r_ = (__VA_ARGS__);                                                            \
    if (tavo_try_r_.is_err()) [[unlikely]]                                                         \
      return ::tavo::detail::try_error(std::forward<decltype(tavo_try_r_)>(tavo_try_r_));          \
    ::tavo::detail::try_value(std::forward<decltype(tavo_try_r_)>(tavo_try_r_));                   \
  })
