// Argument and environment arrays. Off macOS, glibc calls .init_array functions with (argc, argv,
// envp), so a function placed there records the arrays before any constructor of ours runs.
#include "sys/macos/crt_externs.hpp"

#if defined(__APPLE__)
#include <crt_externs.h>
#else
#include <unistd.h>
#endif

namespace tavo::sys::macos {

#if defined(__APPLE__)

int* _NSGetArgc() noexcept {
  return ::_NSGetArgc();
}
char*** _NSGetArgv() noexcept {
  return ::_NSGetArgv();
}
char*** _NSGetEnviron() noexcept {
  return ::_NSGetEnviron();
}

#else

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

#endif

} // namespace tavo::sys::macos
