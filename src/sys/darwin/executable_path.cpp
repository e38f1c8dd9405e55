// The executable's path: the system's own.
#include "sys/macos/executable_path.hpp"

#include "sys/darwin/sdk.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int _NSGetExecutablePath(char* buf, uint32_t* bufsize) noexcept {
  return ::_NSGetExecutablePath(buf, bufsize);
}

} // namespace tavo::sys::macos
