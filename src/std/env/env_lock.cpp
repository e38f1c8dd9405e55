// The environment lock: a static mutex, usable before any initialiser has run.
#include "std/env/env_lock.hpp"

namespace tavo::inline TAVO_ABI::env {

constinit sync::StaticMutex ENV_LOCK;

} // namespace tavo::env
