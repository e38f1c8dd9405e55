// The names of the platform on Linux: processor, family, system, and the affixes of its shared
// libraries and executables.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::unix::platform {

#if defined(__x86_64__)
inline constexpr const char* ARCH = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* ARCH = "aarch64";
#else
#error "unsupported processor"
#endif
inline constexpr const char* FAMILY = "unix";
inline constexpr const char* OS = "linux";
inline constexpr const char* DLL_SUFFIX = ".so";
inline constexpr const char* DLL_EXTENSION = "so";
inline constexpr const char* DLL_PREFIX = "lib";
inline constexpr const char* EXE_SUFFIX = "";
inline constexpr const char* EXE_EXTENSION = "";

} // namespace tavo::sys::unix::platform
