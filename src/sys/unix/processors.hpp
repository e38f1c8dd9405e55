// How many processors this process may run its threads on, as a raw result.
#pragma once

#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// The processors the calling thread may run on (> 0), 0 if the system does not say, or -1 with
// errno set. macOS has no affinity masks: there it is the number of online processors. Linux
// counts the thread's affinity mask (what taskset, cpusets and container runtimes restrict; a new
// thread inherits its creator's), falling back to the online count where the mask cannot be read.
// Time quotas (a cgroup's cpu.max) restrict no processor and are not counted.
long usable_processors() noexcept;

} // namespace tavo::sys::unix
