// layer: std
/// \file
/// \brief Thread handles, the current thread, and parking.
///
/// - `Thread` is a shared handle to a thread's record (copies share it): its `ThreadId`, its
///   optional name and its parker.
/// - `ThreadId` is unique for the life of the process, never reused, starting at 1.
/// - `current()` gives the calling thread's handle; a thread the library did not start gets an
///   unnamed one on first use.
/// - `park()` blocks until the thread's token is available, then consumes it; `unpark()` makes
///   it available (at most one is remembered, so an unpark before the park is not lost). `park`
///   may also return spuriously: loop on the condition it waits for.
///
/// Starting threads (`Builder`, `spawn`, `JoinHandle`, `sleep`, `scope`) is in
/// tavo/thread/spawn.hpp.
///
/// Example (examples/doc/thread_park.cpp):
/// \include thread_park.cpp
///
/// For compiled code, after the user API: `thread_info`, the per-thread information record that
/// thread start and runtime start install.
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

/// A thread's identity: unique for the life of the process, never reused, from 1 up.
class ThreadId {
 public:
  /// The id as a number.
  constexpr std::uint64_t as_u64() const noexcept { return id_; }
  /// Equal for the same thread.
  friend constexpr bool operator==(ThreadId, ThreadId) noexcept = default;
  /// Ids order by their numbers (earlier handles first).
  friend constexpr auto operator<=>(ThreadId, ThreadId) noexcept = default;
  /// `ThreadId(7)`.
  friend TAVO_API fmt::Result fmt_debug(const ThreadId& id, fmt::Formatter& f);

 private:
  friend struct detail::IdAccess;
  constexpr explicit ThreadId(std::uint64_t id) noexcept : id_(id) {}
  std::uint64_t id_;
};

namespace detail {
struct ThreadInner;
}

/// A shared handle to a thread's record: copies (and `clone()`) share it, and the record lives
/// as long as the thread or any handle. A moved-from handle holds nothing and may only be
/// destroyed or assigned to.
class TAVO_API Thread {
 public:
  /// A new record with a fresh id and the name, if any (for thread start; `current()` gives the
  /// running thread's). A name with an interior NUL panics with "thread name may not contain
  /// interior null bytes: NulError(..)"; when ids run out, "failed to generate unique thread ID:
  /// bitspace exhausted".
  explicit Thread(std::optional<Str> name);
  /// Another handle to the same record.
  Thread(const Thread& o) noexcept;
  /// Takes over `o`'s record; `o` holds nothing afterwards.
  Thread(Thread&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  /// Becomes a handle to `o`'s record, letting go of its own.
  Thread& operator=(Thread o) noexcept {
    std::swap(inner_, o.inner_);
    return *this;
  }
  /// Lets go of the record (the last handle frees it).
  ~Thread();

  /// Another handle to the same record.
  Thread clone() const noexcept { return *this; }
  /// The thread's id.
  ThreadId id() const noexcept;
  /// The name without its NUL (as given, not cut to what the system keeps), or none for an unnamed
  /// thread. Under the runtime's start (tavo/rt.hpp) the main thread is "main".
  std::optional<Str> name() const noexcept;
  /// The name as a C string (include tavo/ffi/c_str.hpp), or none.
  std::optional<ffi::CStr> cname() const noexcept;
  /// Makes the thread's token available: wakes the thread if it is parked, else makes its next
  /// `park` return at once. Tokens do not add up.
  void unpark() const;

  /// `Thread { id: ThreadId(1), name: Some("main") }`.
  friend TAVO_API fmt::Result fmt_debug(const Thread& t, fmt::Formatter& f);

 private:
  friend struct detail::ThreadInner;
  friend TAVO_API void park();
  friend TAVO_API void park_timeout(time::Duration dur);
  detail::ThreadInner* inner_;
};

/// The calling thread's handle (made, unnamed, on the first call of a thread the library did not
/// start). Panics with "use of std::thread::current() is not possible after the thread's local
/// data has been destroyed" when called from a thread-local destructor after the record went.
TAVO_API Thread current();
/// Blocks until the calling thread's token is available, then consumes it; may return
/// spuriously. Panics as `current()` does.
TAVO_API void park();
/// As `park`, for at most `dur`.
TAVO_API void park_timeout(time::Duration dur);
/// `park_timeout` for `ms` milliseconds.
inline void park_timeout_ms(std::uint32_t ms) {
  park_timeout(time::Duration::from_millis(ms));
}

// ---- for compiled code ---------------------------------------------------------------------

/// For compiled code: the per-thread information record: the thread's stack guard range and its
/// handle. Thread start and runtime start install it; a thread started elsewhere gets one (no
/// guard, an unnamed handle) the first time it asks.
namespace thread_info {

/// The addresses of a stack's guard page(s): [start, end).
struct GuardRange {
  /// The first address of the guard.
  usize start;
  /// Just past the guard.
  usize end;
  /// Equal for the same range.
  friend constexpr bool operator==(GuardRange, GuardRange) noexcept = default;
};

/// The calling thread's handle; none once the record is destroyed.
TAVO_API std::optional<Thread> current_thread();
/// The calling thread's guard range; none where there is none (a thread started elsewhere).
TAVO_API std::optional<GuardRange> stack_guard();
/// Installs a new thread's record; panics with "assertion failed: c.borrow().is_none()" when the
/// record already exists.
TAVO_API void set(std::optional<GuardRange> guard, Thread thread);

} // namespace thread_info

} // namespace tavo::thread
