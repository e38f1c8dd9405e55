// layer: std
/// \file
/// \brief Runtime start (`lang_start`), the runtime's cleanup, and its last-resort output
/// (`dumb_print`, `rtabort`).
///
/// A program's C `main` hands its own main function to the runtime:
///
///     int app_main() { ...; return 0; }
///     int main(int argc, char** argv) { return tavo::rt::lang_start(app_main, argc, argv); }
///
/// Before `app_main` runs, closed standard descriptors 0-2 are reopened on "/dev/null", `SIGPIPE`
/// is ignored (writes to a closed pipe fail with `BrokenPipe`), the stack-overflow handler is
/// installed (an overflow prints "thread '{name}' has overflowed its stack" and aborts) and the
/// thread is registered as "main". After it returns (or panics), the runtime's one-time cleanup
/// runs: the exit queue is drained, which flushes standard output. The result is `app_main`'s
/// code, or 101 after a panic.
///
/// Example (examples/doc/rt_start.cpp):
/// \include rt_start.cpp
///
/// For compiled code, after the user API: `lang_start_internal`, the C-level entry, and the
/// runtime's own output: `dumb_print` formats straight to standard error (descriptor 2) through
/// a stack buffer (no lock, no heap, every write error ignored), so it works when nothing else
/// does; `rtabort` is the fatal-error path, "fatal runtime error: {}\n" through `dumb_print`,
/// then `abort()`, with no cleanup and no unwinding.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::rt {

// Declared ahead of lang_start, which calls it (documented below).
TAVO_API isize lang_start_internal(int (*main)(void*), void* data, isize argc, char** argv);

namespace detail {
// Calls the program's main function. A named machinery function rather than a lambda, so that
// short backtraces recognise it (see TAVO_MACHINERY) and end at the main function.
template <class P>
TAVO_MACHINERY int call_main(void* p) {
  return static_cast<int>((**static_cast<P*>(p))());
}
} // namespace detail

/// Runs `main()` (a function or callable object returning an integer) under the runtime: the
/// start-up above, a panic guard, then the cleanup. The result is `main`'s code, or 101 when it
/// panicked (the report is then on standard error).
template <class F>
TAVO_MACHINERY int lang_start(F&& main, int argc, char** argv) {
  // Passed as a pointer to a pointer, which works for functions and callable objects alike.
  auto* target = &main;
  return static_cast<int>(
      lang_start_internal(&detail::call_main<decltype(target)>, &target, argc, argv));
}

/// Runs the one-time cleanup (exit queue, standard-output flush, the main thread's alternate
/// signal stack); later calls do nothing. `lang_start` and `process::exit` call it.
TAVO_API void cleanup();

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The C-level entry and the runtime's last-resort output.
/// @{

/// The C-level entry: the runtime start around `main(data)`, the program's main function; its
/// code, or 101 after a panic.
TAVO_API isize lang_start_internal(int (*main)(void*), void* data, isize argc, char** argv);

/// Formats `args` straight to standard error through a stack buffer, ignoring every error.
TAVO_API void dumb_print(const fmt::Arguments& args);

/// `dumb_print("..."_f, args...)`.
template <fmt::detail::Lit S, class... A>
void dumb_print(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  dumb_print(b.arguments());
}

/// The fatal-error path: "fatal runtime error: {}\n" with the message on standard error, then
/// `abort()`, with no cleanup and no unwinding.
[[noreturn]] TAVO_API TAVO_COLD void rtabort(const fmt::Arguments& message);
/// The fatal-error path with a static message.
[[noreturn]] TAVO_API TAVO_COLD void rtabort(Str message);

/// `rtabort("lock failed: {}"_f, code)`.
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void rtabort(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  rtabort(b.arguments());
}

/// @}

} // namespace tavo::rt
