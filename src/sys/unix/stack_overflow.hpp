// Stack-overflow detection: each thread's guard range (the page just below its stack), the
// SIGSEGV/SIGBUS handler that tells an overflow from any other fault, and the alternate signal
// stacks it runs on. The handler reads only the calling thread's record here, which is plain
// thread-local data: no lock, no allocation, nothing that can panic.
#pragma once

#include <optional>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::sys::unix::stack_overflow {

inline constexpr usize SIGSTKSZ_BYTES = 131072;

struct GuardRange {
  usize start;
  usize end; // exclusive
};

// What the handler knows of the calling thread. `name` must outlive the thread (or be reset).
struct ThreadRecord {
  std::optional<GuardRange> guard;
  const char* name = nullptr;
};
ThreadRecord& current_record() noexcept;

// The page size, read during start (0 before).
usize page_size() noexcept;

// The main thread's guard range; reads the page size first ("assertion failed: page_size != 0").
std::optional<GuardRange> guard_init();
// The calling thread's guard range: the page below the lowest address of its stack.
std::optional<GuardRange> guard_current() noexcept;

// One thread's alternate signal stack. Only the thread that made it disables and unmaps it;
// destroyed on another thread it stays mapped until the process ends.
class Handler {
 public:
  Handler() noexcept = default;
  Handler(Handler&& o) noexcept : stack_(o.stack_), owner_(o.owner_) { o.stack_ = nullptr; }
  Handler& operator=(Handler&&) = delete;
  ~Handler();
  void* stack() const noexcept { return stack_; }

 private:
  friend Handler make_handler();
  void* stack_ = nullptr; // the usable start (above the guard page), or null
  unsigned long owner_ = 0;
};

// Installs the handler for SIGSEGV and SIGBUS where none is installed yet, and makes the main
// thread's alternate stack.
void init();
// Removes the main thread's alternate stack (on the main thread only).
void cleanup() noexcept;
// An alternate stack for the calling thread, when the runtime's handler is installed and the
// thread has none yet. Panics "failed to allocate an alternative stack" / "failed to set up
// alternative stack guard page".
Handler make_handler();

// The overflow report of the calling thread, then "fatal runtime error: stack overflow" and
// abort. Safe in a signal handler.
[[noreturn]] void report_overflow_and_abort() noexcept;

} // namespace tavo::sys::unix::stack_overflow
