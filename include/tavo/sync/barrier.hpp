// layer: std
/// \file
/// \brief A reusable thread barrier: `Barrier`.
///
/// `wait()` blocks until `n` threads have called it, then releases them all; exactly one of each
/// group is the leader. The barrier is ready for the next group at once. A barrier of 0 or 1
/// threads never blocks (every caller leads). Its lock is unwrapped: a poisoned barrier panics
/// with "called `Result::unwrap()` on an `Err` value: PoisonError { inner: .. }".
///
/// Example (examples/doc/sync_barrier.cpp):
/// \include sync_barrier.cpp
#pragma once

#include <tavo/sync/condvar.hpp>

namespace tavo::inline TAVO_ABI::sync {

/// Whether this caller was its group's leader.
class BarrierWaitResult {
 public:
  /// The outcome of a wait.
  constexpr explicit BarrierWaitResult(bool leader) noexcept : is_leader_(leader) {}
  /// True for exactly one caller of each group.
  constexpr bool is_leader() const noexcept { return is_leader_; }
  /// `BarrierWaitResult { is_leader: true }`.
  friend fmt::Result fmt_debug(const BarrierWaitResult& r, fmt::Formatter& f) {
    return f.debug_struct("BarrierWaitResult").field("is_leader", r.is_leader_).finish();
  }

 private:
  bool is_leader_;
};

/// A barrier for groups of `n` threads; not copyable, not movable.
class Barrier {
 public:
  /// A barrier that releases each group of `n` callers.
  explicit Barrier(usize n) : num_threads_(n) {}
  /// Blocks until `n` threads (this one included) have called it since the last release; one
  /// of them is told it leads.
  TAVO_API BarrierWaitResult wait();
  /// The Debug form. Shows `Barrier { .. }`.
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
