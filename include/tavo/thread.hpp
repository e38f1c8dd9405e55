// layer: std
// Thread handles, the current thread, and parking.
// Starting threads (Builder, spawn, JoinHandle, sleep) is in tavo/thread/spawn.hpp.
//   Thread      a shared handle (copies share one record): id, optional name, parker.
//   ThreadId    unique for the life of the process, never reused, starting at 1.
//   current()   the calling thread's handle; a thread the library did not start gets an
//               unnamed one on first use. Panics once the thread's local data is destroyed.
//   park()      blocks until the thread's token is available, then consumes it; unpark() makes
//               it available (at most one is remembered). park may also return spuriously.
#pragma once

#include <optional>

#include <tavo/panic_count.hpp>
#include <tavo/str.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::ffi {
class CStr; // tavo/ffi/c_str.hpp, for callers of Thread::cname()
}

namespace tavo::inline TAVO_ABI::thread {

namespace detail {
struct IdAccess;
}

class ThreadId {
 public:
  constexpr std::uint64_t as_u64() const noexcept { return id_; }
  friend constexpr bool operator==(ThreadId, ThreadId) noexcept = default;
  friend constexpr auto operator<=>(ThreadId, ThreadId) noexcept = default;
  // ThreadId(7)
  friend TAVO_API fmt::Result fmt_debug(const ThreadId& id, fmt::Formatter& f);

 private:
  friend struct detail::IdAccess;
  constexpr explicit ThreadId(std::uint64_t id) noexcept : id_(id) {}
  std::uint64_t id_;
};

namespace detail {
struct ThreadInner;
}

class TAVO_API Thread {
 public:
  // A new handle with a fresh id. A name with an interior NUL panics with
  // "thread name may not contain interior null bytes: NulError(..)".
  explicit Thread(std::optional<Str> name);
  Thread(const Thread& o) noexcept;
  Thread(Thread&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  Thread& operator=(Thread o) noexcept {
    std::swap(inner_, o.inner_);
    return *this;
  }
  ~Thread();

  Thread clone() const noexcept { return *this; }
  ThreadId id() const noexcept;
  // The name without its NUL, or none.
  std::optional<Str> name() const noexcept;
  std::optional<ffi::CStr> cname() const noexcept;
  // Wakes the thread if it is parked, else makes its next park return at once.
  void unpark() const;

  // Thread { id: ThreadId(1), name: Some("main") }
  friend TAVO_API fmt::Result fmt_debug(const Thread& t, fmt::Formatter& f);

 private:
  friend struct detail::ThreadInner;
  friend TAVO_API void park();
  friend TAVO_API void park_timeout(time::Duration dur);
  detail::ThreadInner* inner_;
};

TAVO_API Thread current();
TAVO_API void park();
TAVO_API void park_timeout(time::Duration dur);
inline void park_timeout_ms(std::uint32_t ms) {
  park_timeout(time::Duration::from_millis(ms));
}

// The per-thread information record: this thread's stack guard range and handle. Thread start
// and runtime start install it; a thread started elsewhere gets one (no guard, an unnamed
// handle) the first time it asks.
namespace thread_info {

struct GuardRange {
  usize start;
  usize end;
  friend constexpr bool operator==(GuardRange, GuardRange) noexcept = default;
};

// None once the record is destroyed.
TAVO_API std::optional<Thread> current_thread();
TAVO_API std::optional<GuardRange> stack_guard();
// Installs a new thread's record; panics with "assertion failed: c.borrow().is_none()" when the
// record already exists.
TAVO_API void set(std::optional<GuardRange> guard, Thread thread);

} // namespace thread_info

} // namespace tavo::thread
