// The process-wide lock around every read or change of the C library's environment made by this
// library, and around process creation (which reads it).
#pragma once

#include <tavo/sync/mutex.hpp>

namespace tavo::inline TAVO_ABI::env {

extern sync::StaticMutex ENV_LOCK;

} // namespace tavo::env
