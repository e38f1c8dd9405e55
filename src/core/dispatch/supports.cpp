// The processor query of the dispatch tables.
#include "core/dispatch/dispatch.hpp"

namespace tavo::dispatch {

bool supports(Level level) noexcept {
  switch (level) {
  case Level::Portable: return true;
#if defined(__x86_64__)
  case Level::Sse2: return true;
  case Level::Avx2: return __builtin_cpu_supports("avx2");
#endif
  default: return false;
  }
}

} // namespace tavo::dispatch
