// The environment lock: a static mutex, usable before any initialiser has run.
#include "std/env/env_lock.hpp"

namespace tavo::env {

constinit sync::StaticMutex ENV_LOCK;

} // namespace tavo::env
