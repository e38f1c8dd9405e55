// The parker behind thread::park/unpark: a three-state word (EMPTY, PARKED, NOTIFIED) with a mutex
// and a condition variable for the slow path. park after a pending unpark, and unpark of a thread
// that is not parked, take one atomic operation and no lock. The mutex closes the window between
// a parker deciding to wait and waiting: unpark takes and releases it before signalling.
#pragma once

#include <atomic>
#include <optional>

#include <tavo/sync/condvar.hpp>
#include <tavo/sync/mutex.hpp>

namespace tavo::inline TAVO_ABI::thread::detail {

class TAVO_API Parker {
 public:
  static constexpr usize EMPTY = 0;
  static constexpr usize PARKED = 1;
  static constexpr usize NOTIFIED = 2;

  void park();
  void park_timeout(time::Duration dur);
  void unpark();

 private:
  // Tests reach the state word through it to check the reactions to a corrupt state.
  friend struct ParkerProbe;
  struct Nothing {};
  struct Slow {
    sync::Mutex<Nothing> lock;
    sync::Condvar cvar;
  };
  // The lock and condition variable, made by the first park that has to wait: most threads
  // never park, and every thread start would otherwise pay for creating and destroying both.
  // Only the owning thread parks, so only it creates them, before it publishes PARKED; unpark
  // touches them only after seeing PARKED.
  Slow& slow() {
    if (!slow_) slow_.emplace();
    return *slow_;
  }
  // Both parks start alike: a pending notification is taken (nullopt: return at once), else the
  // state becomes PARKED with the lock held, and the held lock is returned.
  std::optional<sync::MutexGuard<Nothing>> begin_park(Str what);
  std::atomic<usize> state_{EMPTY};
  std::optional<Slow> slow_;
};

} // namespace tavo::thread::detail
