// Started through the runtime, panics in the way argv[1] names, for the panic-report backtrace
// tests: "simple" (TAVO_PANIC in a function called by main), "deep" (under 150 recursive calls),
// "bomb" (a stack-walk callback that panics); the checked operations "index" (Vec::operator[]),
// "unwrap", "expect", "value" (an empty optional, an error result); "direct" (tavo_begin_unwind
// called as compiled code calls it); "inline" (the panic in a function inlined into its caller);
// "thread" (a panic in a spawned thread's routine); "capture" (prints a captured backtrace's
// short display and exits). The test sets TAVO_BACKTRACE.
#include <cstdio>
#include <cstring>
#include <optional>

#include <tavo/backtrace.hpp>
#include <tavo/io.hpp>
#include <tavo/option.hpp>
#include <tavo/panic.hpp>
#include <tavo/result.hpp>
#include <tavo/rt.hpp>
#include <tavo/thread/spawn.hpp>
#include <tavo/vec.hpp>

namespace {

using namespace tavo::literals;

const char* MODE = "";
// Read through a volatile, so the compiler cannot see which branch runs or fold the checks.
volatile int OPAQUE = 7;

__attribute__((always_inline)) inline void user_inline_step() {
  TAVO_PANIC("boom in an inlined function");
}

__attribute__((noinline)) void user_panics() {
  if (std::strcmp(MODE, "index") == 0) {
    tavo::Vec<int> v;
    v.push(1);
    std::printf("%d\n", v[tavo::usize(OPAQUE)]);
  } else if (std::strcmp(MODE, "unwrap") == 0) {
    std::optional<int> none;
    if (OPAQUE == 8) none = 1;
    std::printf("%d\n", tavo::unwrap(none));
  } else if (std::strcmp(MODE, "expect") == 0 || std::strcmp(MODE, "value") == 0) {
    tavo::Result<int, int> r = tavo::Err(int(OPAQUE));
    std::printf("%d\n", MODE[0] == 'v' ? r.value() : std::move(r).expect("no value"));
  } else if (std::strcmp(MODE, "direct") == 0) {
    auto b = tavo::fmt::Template<"boom">::bind();
    const tavo::fmt::Arguments args = b.arguments();
    const tavo::PanicInfo info(&args, TAVO_HERE());
    tavo_begin_unwind(&info);
  } else if (std::strcmp(MODE, "inline") == 0) {
    user_inline_step();
  } else {
    TAVO_PANIC("boom");
  }
  asm volatile("");
}

__attribute__((noinline)) void recurse(int n) {
  if (n == 0) {
    if (*MODE) user_panics();
    return;
  }
  recurse(n - 1);
  asm volatile("");
}

__attribute__((noinline)) void thread_main() {
  user_panics();
  asm volatile("");
}

__attribute__((noinline)) void user_captures() {
  const tavo::backtrace::Backtrace b = tavo::backtrace::Backtrace::force_capture();
  tavo::eprint("{}"_f, b);
  asm volatile("");
}

int app_main() {
  if (std::strcmp(MODE, "deep") == 0) {
    recurse(150);
  } else if (std::strcmp(MODE, "bomb") == 0) {
    tavo::backtrace::trace(
        [](const tavo::backtrace::Frame&) -> bool { TAVO_PANIC("inside the walk"); });
  } else if (std::strcmp(MODE, "thread") == 0) {
    // The main thread's own report would follow; the child's is the one looked at.
    (void)tavo::thread::spawn(&thread_main).join();
    return 3;
  } else if (std::strcmp(MODE, "capture") == 0) {
    user_captures();
    return 0;
  } else {
    user_panics();
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1) MODE = argv[1];
  return tavo::rt::lang_start(app_main, argc, argv);
}
