// Process creation with the macOS contract: the environment array (_NSGetEnviron, from
// crt_externs.hpp) and anonymous pipes whose two ends are close-on-exec. macOS has no atomic
// form, so there a pipe is made in the two steps pipe + FIOCLEX on each end, and another thread's
// fork in between can inherit it; Linux has pipe2(O_CLOEXEC), which closes that window. Raw
// results: a value, or -1 with errno.
#pragma once

#include "sys/macos/crt_externs.hpp"

namespace tavo::inline TAVO_ABI::sys::macos {

// fds[0] the read end, fds[1] the write end, both close-on-exec. Inline, from the host's header.
int anon_pipe(int fds[2]) noexcept;

} // namespace tavo::sys::macos

#include "host/process.hpp"
