// The process-wide panic hook and the default report.
#pragma once

#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::panic::detail {

// Calls the current hook (custom or default) with `info`, holding the hook lock for reading.
void run_hook(const PanicInfo& info);

} // namespace tavo::panic::detail
