// layer: std
// Ending the process and naming it; child processes (tavo/process/command.hpp).
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/process/command.hpp>

namespace tavo::inline TAVO_ABI::process {

// Runs the runtime's cleanup (which flushes standard output), then the C library's exit (and
// its exit handlers). Other threads keep running until the process ends.
[[noreturn]] TAVO_API void exit(int code);
// Ends the process at once with SIGABRT: no cleanup, buffered output is lost.
[[noreturn]] TAVO_API void abort();
// The process id.
TAVO_API std::uint32_t id() noexcept;
// The parent's process id (of whoever adopted the process once its parent ended).
TAVO_API std::uint32_t parent_id() noexcept;

} // namespace tavo::process
