// The running program's path with the macOS _NSGetExecutablePath contract: the path the program
// was started through (not canonicalised). With *bufsize too small (or buf null) it returns -1
// and stores the size needed, NUL included; otherwise it copies the path with its NUL and
// returns 0.
#pragma once

#include <stdint.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int _NSGetExecutablePath(char* buf, uint32_t* bufsize) noexcept;

} // namespace tavo::sys::macos
