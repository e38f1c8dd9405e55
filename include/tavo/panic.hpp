// layer: core
// Panics: the entry points (tavo/panic/core.hpp) and the panic macros, whose messages are
// compiled templates: TAVO_PANIC, TAVO_ASSERT, TAVO_ASSERT_TEXT, TAVO_ASSERT_EQ/NE,
// TAVO_UNREACHABLE, TAVO_DEBUG_ASSERT. Nothing here prints, allocates or unwinds;
// `tavo_begin_unwind` does the rest.
#pragma once

#include <tavo/fmt.hpp>
#include <tavo/panic/core.hpp>

namespace tavo::inline TAVO_ABI::panicking {
// Expands a compiled template with its arguments and panics with it.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void panic_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  // What panic_fmt does, without its frame (which a panic's unwind would walk twice).
  const fmt::Arguments args = b.arguments();
  const PanicInfo info(&args, loc);
  tavo_begin_unwind(&info);
}
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void assert_failed_with(bool equal, fmt::ArgumentV1 left,
                                                              fmt::ArgumentV1 right,
                                                              const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  auto detail = b.arguments();
  assert_failed(equal, left, right, &detail, loc);
}
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD TAVO_MACHINERY void unreachable_with(const Location& loc, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  unreachable_fmt(b.arguments(), loc);
}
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

// ---- panic macros ------------------------------------------------------------------------------
// TAVO_PANIC("text {}", args...): panic with a formatted message at this position.
#define TAVO_PANIC ::tavo::panicking::detail::PanicSite{{TAVO_SITE_}}.TAVO_PANIC_WITH_
#define TAVO_PANIC_WITH_(LIT, ...) template panic<LIT>(__VA_ARGS__)

// The statement macros declare their site, `tavo_site_`, ahead of the statement proper (in a
// switch, which unlike an if leaves no `else` to pair with a caller's).
#define TAVO_AT_SITE_                                                                              \
  switch (constexpr ::tavo::panicking::detail::Site tavo_site_{TAVO_SITE_}; 0)                     \
  default:

// TAVO_ASSERT(cond) / TAVO_ASSERT(cond, "detail {}", args...).
#define TAVO_ASSERT TAVO_AT_SITE_ TAVO_ASSERT_AT_
#define TAVO_ASSERT_AT_(COND, ...)                                                                 \
  do {                                                                                             \
    if (!(COND)) [[unlikely]] {                                                                    \
      __VA_OPT__(::tavo::panicking::detail::PanicSite{tavo_site_}.TAVO_PANIC_WITH_(__VA_ARGS__);)  \
      ::tavo::panicking::panic("assertion failed: " #COND, tavo_site_());                          \
    }                                                                                              \
  } while (0)

// TAVO_ASSERT_TEXT(cond, "text"): panics with "assertion failed: text", for the library's own
// checks whose fixed message is not the C++ spelling of the condition.
#define TAVO_ASSERT_TEXT TAVO_AT_SITE_ TAVO_ASSERT_TEXT_AT_
#define TAVO_ASSERT_TEXT_AT_(COND, TEXT)                                                           \
  do {                                                                                             \
    if (!(COND)) [[unlikely]]                                                                      \
      ::tavo::panicking::panic("assertion failed: " TEXT, tavo_site_());                           \
  } while (0)

#define TAVO_ASSERT_EQ TAVO_AT_SITE_ TAVO_ASSERT_EQ_AT_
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

// TAVO_UNREACHABLE() / TAVO_UNREACHABLE("detail {}", args...).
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
#define TAVO_DEBUG_ASSERT(COND, ...) ((void)0)
#else
#define TAVO_DEBUG_ASSERT TAVO_ASSERT
#endif
