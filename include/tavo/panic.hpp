// layer: core
// Panics: the entry points (tavo/panic/core.hpp) and the panic macros, whose messages are
// compiled templates: TAVO_PANIC, TAVO_ASSERT, TAVO_ASSERT_TEXT, TAVO_ASSERT_EQ/NE,
// TAVO_UNREACHABLE, TAVO_DEBUG_ASSERT. Nothing here prints, allocates or unwinds;
// `tavo_begin_unwind` does the rest.
#pragma once

#include <tavo/fmt.hpp>
#include <tavo/panic/core.hpp>

namespace tavo::panicking {
// Expands a compiled template with its arguments and panics with it.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void panic_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  // What panic_fmt does, without its frame (which a panic's unwind would walk twice).
  const fmt::Arguments args = b.arguments();
  const PanicInfo info(&args, loc);
  tavo_begin_unwind(&info);
}
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void assert_failed_with(bool equal, fmt::ArgumentV1 left,
                                               fmt::ArgumentV1 right, const Location& loc,
                                               const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  auto detail = b.arguments();
  assert_failed(equal, left, right, &detail, loc);
}
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void unreachable_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  unreachable_fmt(b.arguments(), loc);
}
} // namespace tavo::panicking

// ---- panic macros ------------------------------------------------------------------------------
// TAVO_PANIC("text {}", args...): panic with a formatted message at this position.
#define TAVO_PANIC(LIT, ...)                                                                       \
  ::tavo::panicking::panic_with<LIT>(TAVO_HERE() __VA_OPT__(, ) __VA_ARGS__)

// TAVO_ASSERT(cond) / TAVO_ASSERT(cond, "detail {}", args...).
#define TAVO_ASSERT(COND, ...)                                                                     \
  do {                                                                                             \
    if (!(COND)) [[unlikely]] {                                                                    \
      __VA_OPT__(TAVO_PANIC(__VA_ARGS__);)                                                         \
      ::tavo::panicking::panic("assertion failed: " #COND, TAVO_HERE());                           \
    }                                                                                              \
  } while (0)

// TAVO_ASSERT_TEXT(cond, "text"): panics with "assertion failed: text", for the library's own
// checks whose fixed message is not the C++ spelling of the condition.
#define TAVO_ASSERT_TEXT(COND, TEXT)                                                               \
  do {                                                                                             \
    if (!(COND)) [[unlikely]]                                                                      \
      ::tavo::panicking::panic("assertion failed: " TEXT, TAVO_HERE());                            \
  } while (0)

#define TAVO_ASSERT_EQ(LEFT, RIGHT, ...)                                                           \
  TAVO_ASSERT_CMP_(true, ==, LEFT, RIGHT __VA_OPT__(, ) __VA_ARGS__)
#define TAVO_ASSERT_NE(LEFT, RIGHT, ...)                                                           \
  TAVO_ASSERT_CMP_(false, !=, LEFT, RIGHT __VA_OPT__(, ) __VA_ARGS__)
#define TAVO_ASSERT_CMP_(EQ, OP, LEFT, RIGHT, ...)                                                 \
  do {                                                                                             \
    const auto& tavo_left_ = (LEFT);                                                               \
    const auto& tavo_right_ = (RIGHT);                                                             \
    if (!(tavo_left_ OP tavo_right_)) [[unlikely]] {                                               \
      __VA_OPT__(::tavo::panicking::assert_failed_with<TAVO_FIRST_(__VA_ARGS__)>(                  \
                     EQ, ::tavo::fmt::debug_arg(tavo_left_), ::tavo::fmt::debug_arg(tavo_right_),  \
                     TAVO_HERE() TAVO_REST_(__VA_ARGS__));)                                        \
      ::tavo::panicking::assert_failed(EQ, ::tavo::fmt::debug_arg(tavo_left_),                     \
                                       ::tavo::fmt::debug_arg(tavo_right_), nullptr, TAVO_HERE()); \
    }                                                                                              \
  } while (0)

// TAVO_UNREACHABLE() / TAVO_UNREACHABLE("detail {}", args...).
#define TAVO_UNREACHABLE(...)                                                                      \
  do {                                                                                             \
    __VA_OPT__(::tavo::panicking::unreachable_with<TAVO_FIRST_(__VA_ARGS__)>(                      \
                   TAVO_HERE() TAVO_REST_(__VA_ARGS__));)                                          \
    ::tavo::panicking::panic(::tavo::panic_messages::UNREACHABLE, TAVO_HERE());                    \
  } while (0)

#define TAVO_FIRST_(FIRST, ...) FIRST
#define TAVO_REST_(FIRST, ...) __VA_OPT__(, ) __VA_ARGS__

#ifdef NDEBUG
#define TAVO_DEBUG_ASSERT(COND, ...) ((void)0)
#else
#define TAVO_DEBUG_ASSERT(COND, ...) TAVO_ASSERT(COND __VA_OPT__(, ) __VA_ARGS__)
#endif
