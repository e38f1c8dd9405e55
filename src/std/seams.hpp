// Test seams of the platform layer's modules: switches that let tests reach paths the system
// rarely takes. They are exported by libtavo_testing.so only (abi/libtavo.map leaves them out),
// and declared here, outside the installed headers, so no user's program can call them.
#pragma once

#include <tavo/fs.hpp>
#include <tavo/version.hpp>

#include <cstdint>

namespace tavo::inline TAVO_ABI::time::detail {
// Sets the cached timebase (numer / denom nanoseconds per tick; 0/0 forgets it, so the next use
// asks the system again).
TAVO_API void set_timebase(std::uint32_t numer, std::uint32_t denom) noexcept;
} // namespace tavo::time::detail

namespace tavo::inline TAVO_ABI::fs::detail {
// Called by remove_dir_all with each directory's path just before that directory is opened;
// null (the default) for none.
using RemoveHook = void (*)(Path dir);
TAVO_API void set_remove_dir_all_hook(RemoveHook hook) noexcept;
} // namespace tavo::fs::detail

namespace tavo::inline TAVO_ABI::process::detail {
// Forces the fork-and-exec path, to check its report pipe.
TAVO_API void force_fork_path(bool on) noexcept;
} // namespace tavo::process::detail

namespace tavo::inline TAVO_ABI::thread::detail {
// The next id to hand out (ids are never reused, so tests only move it forward).
TAVO_API void set_next_id(std::uint64_t next);
} // namespace tavo::thread::detail
