// The processor query of the dispatch tables: the process-wide CPU feature cache, which also
// knows whether the operating system saves the wider registers. And the benchmarks' cap on the
// levels chosen, with the list of resolved tables it makes choose again.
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
  case Level::Avx512:
    return detect::is_detected(Feature::avx512f) && detect::is_detected(Feature::avx512bw) &&
           detect::is_detected(Feature::avx512vl);
#endif
  default: return false;
  }
}

namespace {
constinit std::atomic<Level> CAP{Level::Avx512};
constinit std::atomic<const Resolved*> LISTED{nullptr};
} // namespace

bool selectable(Level level) noexcept {
  return level <= CAP.load(std::memory_order_relaxed) && supports(level);
}

void Resolved::enlist() const noexcept {
  if (listed_.exchange(true, std::memory_order_relaxed)) return;
  const Resolved* head = LISTED.load(std::memory_order_relaxed);
  do next_ = head;
  while (!LISTED.compare_exchange_weak(head, this, std::memory_order_release,
                                       std::memory_order_relaxed));
}

void cap_level(Level max) noexcept {
  CAP.store(max, std::memory_order_relaxed);
  for (const Resolved* r = LISTED.load(std::memory_order_acquire); r != nullptr; r = r->next_)
    r->forget();
}

} // namespace tavo::dispatch
