// The processor query of the dispatch tables: the process-wide CPU feature cache, which also
// knows whether the operating system saves the wider registers.
#include <tavo/detect.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::dispatch {

bool supports(Level level) noexcept {
  using detect::Feature;
  switch (level) {
  case Level::Portable: return true;
#if defined(__x86_64__)
  case Level::Sse2: return detect::is_detected(Feature::sse2);
  case Level::Avx2: return detect::is_detected(Feature::avx2);
#endif
  default: return false;
  }
}

} // namespace tavo::dispatch
