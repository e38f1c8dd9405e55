// Started through the runtime, panics in the way argv[1] names, for the panic-report backtrace
// tests: "simple" (in a function called by main), "deep" (under 150 recursive calls), "bomb" (a
// stack-walk callback that panics). The test sets TAVO_BACKTRACE.
#include <cstdio>
#include <cstring>

#include <tavo/backtrace.hpp>
#include <tavo/panic.hpp>
#include <tavo/rt.hpp>

namespace {

__attribute__((noinline)) void user_panics() {
  TAVO_PANIC("boom");
}

const char* mode = "";

__attribute__((noinline)) void recurse(int n) {
  if (n == 0) {
    if (*mode) user_panics();
    return;
  }
  recurse(n - 1);
  asm volatile("");
}

int app_main() {
  if (std::strcmp(mode, "simple") == 0) user_panics();
  if (std::strcmp(mode, "deep") == 0) recurse(150);
  if (std::strcmp(mode, "bomb") == 0) {
    tavo::backtrace::trace([](const tavo::backtrace::Frame&) -> bool { TAVO_PANIC("inside the walk"); });
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 1) mode = argv[1];
  return tavo::rt::lang_start(app_main, argc, argv);
}
