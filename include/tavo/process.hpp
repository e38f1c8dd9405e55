// layer: std
/// \file
/// \brief The process itself (`exit`, `abort`, `id`, `parent_id`) and child processes
/// (tavo/process/command.hpp: `Command`, `Child`).
///
/// Example (examples/doc/process_command.cpp):
/// \include process_command.cpp
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/process/command.hpp>

namespace tavo::inline TAVO_ABI::process {

/// Ends the process with `code`: runs the runtime's cleanup (which flushes standard output), then
/// the C library's `exit` (and its exit handlers). Other threads keep running until the process
/// ends; no destructor of the calling thread's frames runs.
[[noreturn]] TAVO_API void exit(int code);
/// Ends the process at once with `SIGABRT`: no cleanup, buffered output is lost.
[[noreturn]] TAVO_API void abort();
/// The process id.
TAVO_API std::uint32_t id() noexcept;
/// The parent's process id (of whoever adopted the process once its parent ended).
TAVO_API std::uint32_t parent_id() noexcept;

} // namespace tavo::process
