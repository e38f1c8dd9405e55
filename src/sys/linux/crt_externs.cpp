// Argument and environment arrays on Linux: glibc calls .init_array functions with (argc, argv,
// envp), so a function placed there records the arrays before any constructor of ours runs.
#include "sys/macos/crt_externs.hpp"

#include <unistd.h>

namespace tavo::inline TAVO_ABI::sys::macos {

namespace {

int ARGC = 0;
char** ARGV = nullptr;

void capture_args(int argc, char** argv, char**) {
  ARGC = argc;
  ARGV = argv;
}

[[gnu::section(".init_array"), gnu::used]] void (*const CAPTURE_ARGS)(int, char**,
                                                                      char**) = capture_args;

} // namespace

int* _NSGetArgc() noexcept {
  return &ARGC;
}
char*** _NSGetArgv() noexcept {
  return &ARGV;
}
char*** _NSGetEnviron() noexcept {
  return &environ;
}

} // namespace tavo::sys::macos
