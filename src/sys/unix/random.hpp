// The operating system's random source: getentropy where the C library has it (looked up at run
// time, so that a binary built here also runs where it is missing), else the random device.
#pragma once

#include <fcntl.h>

#include <tavo/config.hpp>

#include "sys/unix/weak.hpp"

namespace tavo::inline TAVO_ABI::sys::unix {

// The most bytes getentropy accepts in one call.
inline constexpr usize GETENTROPY_MAX = 256;

inline constinit WeakFn<int(void*, usize)> GETENTROPY("getentropy");

inline constexpr const char* URANDOM_PATH = "/dev/urandom";

// Raw result: a descriptor (close-on-exec) or -1 with errno.
inline int open_urandom() noexcept {
  return ::open(URANDOM_PATH, O_RDONLY | O_CLOEXEC);
}

} // namespace tavo::sys::unix
