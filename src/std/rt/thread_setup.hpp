// The per-thread set-up that every thread the library starts receives: its guard range and name
// recorded for the stack-overflow handler, and an alternate signal stack, removed again when
// the set-up object is destroyed on the same thread. Thread start calls it; so do the tests,
// for raw threads.
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix::stack_overflow {
struct GuardRange;
}

namespace tavo::inline TAVO_ABI::rt::detail {

class ThreadSetup {
 public:
  // `name` (or null: unnamed) must outlive the object.
  TAVO_API explicit ThreadSetup(const char* name);
  // The same with the guard range the caller has already read for this thread (guard_current()),
  // so that thread start queries the stack once.
  TAVO_API ThreadSetup(const char* name, const sys::unix::stack_overflow::GuardRange* guard);
  TAVO_API ~ThreadSetup();
  ThreadSetup(const ThreadSetup&) = delete;
  ThreadSetup& operator=(const ThreadSetup&) = delete;

 private:
  alignas(8) unsigned char handler_[16];
};

} // namespace tavo::rt::detail
