// The process's argument count, argument array and environment array with the macOS
// <crt_externs.h> contract: each call gives the address of the live variable, so a read through it
// sees the current value. On other hosts argc and argv are captured when the library is loaded
// (the loader passes them to initialisers), and the environment is the C library's `environ`.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int* _NSGetArgc() noexcept;
char*** _NSGetArgv() noexcept;
char*** _NSGetEnviron() noexcept;

} // namespace tavo::sys::macos
