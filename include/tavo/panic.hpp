// layer: core
/// \file
/// \brief The panic macros: `TAVO_PANIC`, `TAVO_ASSERT`, `TAVO_ASSERT_EQ`/`TAVO_ASSERT_NE`,
/// `TAVO_ASSERT_TEXT`, `TAVO_UNREACHABLE`, `TAVO_DEBUG_ASSERT`.
///
/// Their messages are compiled templates (`"..."` with `{}` placeholders and arguments, checked
/// while the program compiles), and each panics at the position of the macro's name: the
/// report reads "thread 'main' panicked at 'assertion failed: x > 0', src/app.cpp:12:5". Nothing
/// here prints, allocates or unwinds; `tavo_begin_unwind` (the panic runtime,
/// tavo/panic/runtime.hpp) does the rest. The entry points and `Location` are in
/// tavo/panic/core.hpp, which containers include without the template engine.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
///
/// For compiled code, after the macros: `panic_with`, `assert_failed_with` and
/// `unreachable_with`, which expand a message template and call the entry points.
#pragma once

#include <tavo/fmt.hpp>
#include <tavo/panic/core.hpp>

/// `TAVO_PANIC("text {}", args...)`: panics at this position with the message expanded; the
/// payload is the message as a `String`.
#define TAVO_PANIC ::tavo::panicking::detail::PanicSite{{TAVO_SITE_}}.TAVO_PANIC_WITH_
#define TAVO_PANIC_WITH_(LIT, ...) template panic<LIT>(__VA_ARGS__)

// The statement macros declare their site, `tavo_site_`, ahead of the statement proper (in a
// switch, which unlike an if leaves no `else` to pair with a caller's).
#define TAVO_AT_SITE_                                                                              \
  switch (constexpr ::tavo::panicking::detail::Site tavo_site_{TAVO_SITE_}; 0)                     \
  default:

/// `TAVO_ASSERT(cond)` / `TAVO_ASSERT(cond, "detail {}", args...)`: panics when `cond` is false,
/// with "assertion failed: " and the condition's source text (`TAVO_ASSERT(x > 0)` gives
/// "assertion failed: x > 0"), or with the detail message alone when one is given.
#define TAVO_ASSERT TAVO_AT_SITE_ TAVO_ASSERT_AT_
#define TAVO_ASSERT_AT_(COND, ...)                                                                 \
  do {                                                                                             \
    if (!(COND)) [[unlikely]] {                                                                    \
      __VA_OPT__(::tavo::panicking::detail::PanicSite{tavo_site_}.TAVO_PANIC_WITH_(__VA_ARGS__);)  \
      ::tavo::panicking::panic("assertion failed: " #COND, tavo_site_());                          \
    }                                                                                              \
  } while (0)

/// `TAVO_ASSERT_TEXT(cond, "text")`: panics with "assertion failed: text" when `cond` is false,
/// for checks whose fixed message is not the C++ spelling of the condition.
#define TAVO_ASSERT_TEXT TAVO_AT_SITE_ TAVO_ASSERT_TEXT_AT_
#define TAVO_ASSERT_TEXT_AT_(COND, TEXT)                                                           \
  do {                                                                                             \
    if (!(COND)) [[unlikely]]                                                                      \
      ::tavo::panicking::panic("assertion failed: " TEXT, tavo_site_());                           \
  } while (0)

/// `TAVO_ASSERT_EQ(a, b)` / `TAVO_ASSERT_EQ(a, b, "detail {}", args...)`: panics unless `a == b`,
/// with "assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`" (both Debug
/// forms) and, after a detail message, ": " and the detail. Each operand is evaluated once.
#define TAVO_ASSERT_EQ TAVO_AT_SITE_ TAVO_ASSERT_EQ_AT_
/// `TAVO_ASSERT_NE(a, b[, "detail {}", args...])`: as `TAVO_ASSERT_EQ`, panicking unless
/// `a != b`, with "assertion failed: `(left != right)`...".
#define TAVO_ASSERT_NE TAVO_AT_SITE_ TAVO_ASSERT_NE_AT_
#define TAVO_ASSERT_EQ_AT_(LEFT, RIGHT, ...)                                                       \
  TAVO_ASSERT_CMP_(true, ==, LEFT, RIGHT __VA_OPT__(, ) __VA_ARGS__)
#define TAVO_ASSERT_NE_AT_(LEFT, RIGHT, ...)                                                       \
  TAVO_ASSERT_CMP_(false, !=, LEFT, RIGHT __VA_OPT__(, ) __VA_ARGS__)
#define TAVO_ASSERT_CMP_(EQ, OP, LEFT, RIGHT, ...)                                                 \
  do {                                                                                             \
    const auto& tavo_left_ = (LEFT);                                                               \
    const auto& tavo_right_ = (RIGHT);                                                             \
    if (!(tavo_left_ OP tavo_right_)) [[unlikely]] {                                               \
      __VA_OPT__(::tavo::panicking::assert_failed_with<TAVO_FIRST_(__VA_ARGS__)>(                  \
                     EQ, ::tavo::fmt::debug_arg(tavo_left_), ::tavo::fmt::debug_arg(tavo_right_),  \
                     tavo_site_() TAVO_REST_(__VA_ARGS__));)                                       \
      ::tavo::panicking::assert_failed(EQ, ::tavo::fmt::debug_arg(tavo_left_),                     \
                                       ::tavo::fmt::debug_arg(tavo_right_), nullptr,               \
                                       tavo_site_());                                              \
    }                                                                                              \
  } while (0)

/// `TAVO_UNREACHABLE()` / `TAVO_UNREACHABLE("detail {}", args...)`: panics with "internal error:
/// entered unreachable code", or with ": " and the detail after it.
#define TAVO_UNREACHABLE TAVO_AT_SITE_ TAVO_UNREACHABLE_AT_
#define TAVO_UNREACHABLE_AT_(...)                                                                  \
  do {                                                                                             \
    __VA_OPT__(::tavo::panicking::unreachable_with<TAVO_FIRST_(__VA_ARGS__)>(                      \
                   tavo_site_() TAVO_REST_(__VA_ARGS__));)                                         \
    ::tavo::panicking::panic(::tavo::panic_messages::UNREACHABLE, tavo_site_());                   \
  } while (0)

#define TAVO_FIRST_(FIRST, ...) FIRST
#define TAVO_REST_(FIRST, ...) __VA_OPT__(, ) __VA_ARGS__

#ifdef NDEBUG
/// `TAVO_ASSERT` in builds without `NDEBUG`; nothing (the condition is not evaluated) with it.
#define TAVO_DEBUG_ASSERT(COND, ...) ((void)0)
#else
/// `TAVO_ASSERT` in builds without `NDEBUG`; nothing (the condition is not evaluated) with it.
#define TAVO_DEBUG_ASSERT TAVO_ASSERT
#endif

namespace tavo::inline TAVO_ABI::panicking {
// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// What the macros expand to: a message template expanded and handed to the entry points.
/// @{

/// Expands the compiled template `S` with its arguments and panics with it at `loc`.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void panic_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  // What panic_fmt does, without its frame (which a panic's unwind would walk twice).
  const fmt::Arguments args = b.arguments();
  const PanicInfo info(&args, loc);
  tavo_begin_unwind(&info);
}
/// The failed equality (`equal`) or inequality assertion of `left` and `right` at `loc`, with the
/// detail message `S` expanded.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void assert_failed_with(bool equal, fmt::ArgumentV1 left,
                                                              fmt::ArgumentV1 right,
                                                              const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  auto detail = b.arguments();
  assert_failed(equal, left, right, &detail, loc);
}
/// "internal error: entered unreachable code: {}" at `loc`, with the detail `S` expanded.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void unreachable_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  unreachable_fmt(b.arguments(), loc);
}
/// @}

namespace detail {
// A macro's site with the message templates' panic, for TAVO_PANIC.
struct PanicSite {
  Site site;
  template <fmt::detail::Lit S, class... A>
  [[noreturn]] [[gnu::always_inline]] TAVO_MACHINERY void panic(const A&... a) const {
    panic_with<S>(site(), a...);
  }
};
} // namespace detail
} // namespace tavo::panicking
