// layer: std
// Runtime start, and the runtime's last-resort output.
//
// A program's C `main` hands its own main function to the runtime:
//
//   int app_main() { ...; return 0; }
//   int main(int argc, char** argv) { return tavo::rt::lang_start(app_main, argc, argv); }
//
// Before app_main runs, closed standard descriptors 0-2 are reopened on "/dev/null", SIGPIPE is
// ignored (writes to a closed pipe fail with BrokenPipe), the stack-overflow handler is
// installed (an overflow prints "thread '{name}' has overflowed its stack" and aborts) and the
// thread is registered as "main". After it returns (or panics), the runtime's one-time cleanup
// runs: the exit queue is drained, which flushes standard output. The result is app_main's code,
// or 101 after a panic.
//
// `dumb_print` formats straight to standard error (descriptor 2) through a stack buffer: no
// lock, no heap, every write error ignored, so it works when nothing else does. `rtabort` is the
// fatal-error path: "fatal runtime error: {}\n" through dumb_print, then abort(), with no cleanup
// and no unwinding.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::rt {

TAVO_API void dumb_print(const fmt::Arguments& args);

template <fmt::detail::Lit S, class... A>
void dumb_print(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  dumb_print(b.arguments());
}

[[noreturn]] TAVO_API TAVO_COLD void rtabort(const fmt::Arguments& message);
[[noreturn]] TAVO_API TAVO_COLD void rtabort(Str message);

// rtabort("lock failed: {}"_f, code)
template <fmt::detail::Lit S, class... A>
[[noreturn]] TAVO_COLD void rtabort(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  rtabort(b.arguments());
}

// The C-level entry: main(data) is the program's main function.
TAVO_API isize lang_start_internal(int (*main)(void*), void* data, isize argc, char** argv);

namespace detail {
// Calls the program's main function. A named machinery function rather than a lambda, so that
// short backtraces recognise it (see TAVO_MACHINERY) and end at the main function.
template <class P>
TAVO_MACHINERY int call_main(void* p) {
  return static_cast<int>((**static_cast<P*>(p))());
}
} // namespace detail

template <class F>
TAVO_MACHINERY int lang_start(F&& main, int argc, char** argv) {
  // Passed as a pointer to a pointer, which works for functions and callable objects alike.
  auto* target = &main;
  return static_cast<int>(
      lang_start_internal(&detail::call_main<decltype(target)>, &target, argc, argv));
}

// Runs the one-time cleanup (exit queue, standard-output flush, the main thread's alternate
// signal stack); later calls do nothing.
TAVO_API void cleanup();

} // namespace tavo::rt
