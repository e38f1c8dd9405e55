// Thread naming with the macOS pthread_setname_np contract: the calling thread names itself, and
// the whole name is asked for. Linux keeps at most 15 bytes and refuses longer names, so there
// the name is cut at the last UTF-8 character boundary that fits.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int pthread_setname_np(const char* name) noexcept;

} // namespace tavo::sys::macos
