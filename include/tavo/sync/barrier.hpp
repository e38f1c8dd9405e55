// layer: std
// A reusable barrier: wait() blocks until num_threads threads have called it, then releases them
// all; exactly one of each group is the leader. A barrier of 0 or 1 threads never blocks.
#pragma once

#include <tavo/sync/condvar.hpp>

namespace tavo::inline TAVO_ABI::sync {

class BarrierWaitResult {
 public:
  constexpr explicit BarrierWaitResult(bool leader) noexcept : is_leader_(leader) {}
  constexpr bool is_leader() const noexcept { return is_leader_; }
  friend fmt::Result fmt_debug(const BarrierWaitResult& r, fmt::Formatter& f) {
    return f.debug_struct("BarrierWaitResult").field("is_leader", r.is_leader_).finish();
  }

 private:
  bool is_leader_;
};

class Barrier {
 public:
  explicit Barrier(usize n) : num_threads_(n) {}
  TAVO_API BarrierWaitResult wait();
  friend fmt::Result fmt_debug(const Barrier&, fmt::Formatter& f) {
    return f.write_str("Barrier { .. }");
  }

 private:
  struct BarrierState {
    usize count = 0;
    usize generation_id = 0;
  };
  Mutex<BarrierState> lock_;
  Condvar cvar_;
  usize num_threads_;
};

} // namespace tavo::sync
