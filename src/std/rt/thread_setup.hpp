// The per-thread set-up that every thread the library starts receives: its guard range and name
// recorded for the stack-overflow handler, and an alternate signal stack, removed again when
// the set-up object is destroyed on the same thread. Thread start calls it; so do the tests,
// for raw threads.
#pragma once

#include <tavo/config.hpp>

namespace tavo::rt::detail {

class ThreadSetup {
 public:
  // `name` (or null: unnamed) must outlive the object.
  TAVO_API explicit ThreadSetup(const char* name);
  TAVO_API ~ThreadSetup();
  ThreadSetup(const ThreadSetup&) = delete;
  ThreadSetup& operator=(const ThreadSetup&) = delete;

 private:
  alignas(8) unsigned char handler_[16];
};

} // namespace tavo::rt::detail
