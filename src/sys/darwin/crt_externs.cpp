// Argument and environment arrays: the system's own.
#include "sys/macos/crt_externs.hpp"

#include "sys/darwin/sdk.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

int* _NSGetArgc() noexcept {
  return ::_NSGetArgc();
}
char*** _NSGetArgv() noexcept {
  return ::_NSGetArgv();
}
char*** _NSGetEnviron() noexcept {
  return ::_NSGetEnviron();
}

} // namespace tavo::sys::macos
