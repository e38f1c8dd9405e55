// layer: std
/// \file
/// \brief Starting threads: `Builder`, `spawn`, `JoinHandle`, scoped threads, `sleep`.
///
/// `spawn(f)` (or `Builder().name(..).stack_size(..).spawn(f)`) starts a thread running `f`;
/// its `JoinHandle` gives, through `join()`, the routine's value or the payload of the panic
/// that ended it. Dropping the handle detaches the thread. `scope(f)` runs `f` with a `Scope`
/// whose threads may borrow from the caller, because the scope joins them all before it
/// returns.
///
/// A spawned thread gets, before its routine runs: the spawning thread's output-capture sinks,
/// its OS-visible name (cut to what the system keeps; `thread::current().name()` keeps all of
/// it), its information record (guard range and handle), an alternate signal stack for
/// stack-overflow reports, and a panic guard whose outcome `join()` returns. The default stack
/// size is `TAVO_MIN_STACK` (a decimal byte count), read once per process, else 2 MiB.
///
/// Example (examples/doc/thread_spawn.cpp):
/// \include thread_spawn.cpp
///
/// For compiled code, after the user API: `__tavo_begin_short_backtrace`, the marker a thread's
/// routine runs inside.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <tavo/detail/atomic.hpp>
#include <tavo/detail/rvalue_only.hpp>
#include <tavo/detail/thread_spawn.hpp>
#include <tavo/io/error.hpp>
#include <tavo/panic/payload.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/string.hpp>
#include <tavo/thread.hpp>

namespace tavo::inline TAVO_ABI::thread {

/// The owner of a spawned thread: `join()` waits for it and gives its outcome; destroying the
/// handle without joining detaches the thread. A moved-from handle may only be destroyed.
template <class T>
class JoinHandle {
 public:
  /// Takes over `o`'s thread.
  JoinHandle(JoinHandle&& o) noexcept
      : native_(std::exchange(o.native_, std::nullopt)), thread_(std::move(o.thread_)),
        packet_(std::exchange(o.packet_, nullptr)) {}
  JoinHandle& operator=(JoinHandle&&) = delete;
  /// Detaches a thread not joined (it runs on; its outcome is dropped).
  ~JoinHandle() {
    if (native_) detail::detach_native(*native_);
    if (packet_) detail::Packet<T>::release(packet_);
  }

  /// The thread's handle.
  const Thread& thread() const noexcept { return thread_; }
  /// True once the routine has returned or panicked (its captures are gone by then); never
  /// blocks. join() after that does not wait for the routine. True on a joined handle.
  bool is_finished() const noexcept {
    return packet_ == nullptr || packet_->refs.load(__ATOMIC_ACQUIRE) == 1;
  }
  /// The pthread_t, as a word.
  detail::NativeThread native_handle() const noexcept { return *native_; }

  /// Waits for the thread to end: its routine's value, or the payload of the panic that ended it
  /// (a `String` or `Str` for a panic with a message). Panics with "failed to join thread: {}" when
  /// the system's join fails. On a named handle as on a temporary: the handle is empty afterwards
  /// (thread() still names the thread), and joining it again panics "called `join()` on a thread
  /// handle that was already joined" at the caller's location.
  TAVO_MACHINERY tavo::Result<T, Box<Any>> join(TAVO_CALLER_PARAMS) {
    if (!native_) [[unlikely]]
      option::expect_failed(panic_messages::JOIN_HANDLE_JOINED, TAVO_CALLER);
    detail::join_native(*std::exchange(native_, std::nullopt));
    detail::Packet<T>* packet = std::exchange(packet_, nullptr);
    struct Release {
      detail::Packet<T>* p;
      ~Release() { detail::Packet<T>::release(p); }
    } release{packet};
    auto& outcome = *packet->outcome;
    if constexpr (std::is_void_v<T>) {
      TAVO_TRY(std::move(outcome));
      return {};
    } else {
      return TAVO_TRY(std::move(outcome));
    }
  }

 private:
  friend class Builder;
  JoinHandle(detail::NativeThread n, Thread t, detail::Packet<T>* p) noexcept
      : native_(n), thread_(std::move(t)), packet_(p) {}
  std::optional<detail::NativeThread> native_;
  Thread thread_;
  detail::Packet<T>* packet_;
};

/// The default stack size for new threads: `TAVO_MIN_STACK` (read once per process) when it is a
/// decimal number, else 2 MiB.
TAVO_API usize min_stack();

class Scope;
template <class T>
class ScopedJoinHandle;

/// The settings of a thread to start: its name and stack size. Each setter consumes the builder
/// and returns it, for chaining on a temporary.
class TAVO_API Builder {
 public:
  /// No name, the default stack size.
  Builder() noexcept = default;
  /// The thread's name (its `Thread::name()`; the OS-visible name is cut to what the system keeps).
  /// A name with an interior NUL panics at `spawn` with "thread name may not contain interior null
  /// bytes: NulError(..)".
  Builder name(String n) && {
    name_ = std::move(n);
    return std::move(*this);
  }
  /// The stack size in bytes, rounded up to whole pages (at least the system's minimum).
  Builder stack_size(usize size) && noexcept {
    stack_size_ = size;
    return std::move(*this);
  }
  // The builder is consumed as it is configured: Builder().name(n).spawn(f), or on a named
  // builder std::move(b).spawn(f). (The tag's name is what a call on a named builder reports.)
  Builder name(String, tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object = {})
      const& = delete; // write std::move(b).name(n)
  Builder stack_size(usize, tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object =
                                {}) const& = delete; // write std::move(b).stack_size(n)
  template <class F>
  void spawn(F, tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object = {})
      const& = delete; // write std::move(b).spawn(f)
  template <class F>
  void spawn_scoped(const Scope&, F,
                    tavo::detail::consumes_its_object_so_call_it_on_std_move_of_the_object = {})
      const& = delete; // write std::move(b).spawn_scoped(scope, f)

  /// Starts a thread running `f()`: its handle, or the `io::Error` of the system's refusal
  /// (`InvalidInput` for a stack size that cannot be rounded up to whole pages), in which case `f`
  /// is destroyed without running.
  template <class F>
  auto spawn(F f) && -> io::Result<JoinHandle<std::invoke_result_t<F&>>> {
    using T = std::invoke_result_t<F&>;
    const usize stack = stack_size_ ? *stack_size_ : min_stack();
    Thread handle(name_ ? std::optional<Str>(name_->as_str()) : std::nullopt);
    auto* packet = std::move(Box<detail::Packet<T>>::make()).into_raw();
    auto* start =
        std::move(Box<detail::Start<F, T>>::make(detail::Start<F, T>{std::move(f), packet}))
            .into_raw();
    io::Result<detail::NativeThread> native = detail::spawn_native(
        stack, handle, start, &detail::Start<F, T>::run, &detail::Start<F, T>::drop);
    if (native.is_err()) {
      detail::Packet<T>::release(packet);
      return Err(std::move(native).error_unchecked());
    }
    return JoinHandle<T>(*native, std::move(handle), packet);
  }

  /// A thread of `scope`, as `Scope::spawn` but with this builder's name and stack size; the error
  /// as for `spawn`.
  template <class F>
  auto spawn_scoped(const Scope& scope,
                    F f) && -> io::Result<ScopedJoinHandle<std::invoke_result_t<F&>>>;

  /// `Builder { name: Some("worker"), stack_size: None }`.
  friend TAVO_API fmt::Result fmt_debug(const Builder& b, fmt::Formatter& f);

 private:
  std::optional<String> name_;
  std::optional<usize> stack_size_;
};

/// A thread with the default settings, running `f()`. Panics with "failed to spawn thread: {:?}"
/// (the `io::Error`) when it cannot be started.
template <class F>
JoinHandle<std::invoke_result_t<F&>> spawn(F f) {
  auto r = Builder().spawn(std::move(f));
  if (r.is_err()) [[unlikely]]
    result::unwrap_failed("failed to spawn thread", fmt::debug_arg(r.error_unchecked()),
                          TAVO_HERE());
  return std::move(r).value_unchecked();
}

/// A scoped thread's handle: `join()` waits for it early and takes its outcome (a panic taken so is
/// not raised again by the scope). Dropping it leaves the joining to the scope. It must not outlive
/// its scope.
template <class T>
class ScopedJoinHandle {
 public:
  /// Takes over `o`'s thread.
  ScopedJoinHandle(ScopedJoinHandle&& o) noexcept
      : entry_(std::exchange(o.entry_, nullptr)), joined_(o.joined_) {}
  ScopedJoinHandle& operator=(ScopedJoinHandle&&) = delete;

  /// The thread's handle.
  const Thread& thread() const noexcept { return entry_->thread; }
  /// True once the routine has returned or panicked; never blocks.
  bool is_finished() const noexcept { return entry_->finished.load(__ATOMIC_ACQUIRE); }
  /// Waits for the thread: its routine's value, or the payload of its panic. On a named handle
  /// as on a temporary; the handle is empty afterwards, and joining it again panics as
  /// JoinHandle::join() does.
  TAVO_MACHINERY tavo::Result<T, Box<Any>> join(TAVO_CALLER_PARAMS) {
    if (entry_ == nullptr || joined_) [[unlikely]]
      option::expect_failed(panic_messages::JOIN_HANDLE_JOINED, TAVO_CALLER);
    // The entry lives until the scope ends, so thread() and is_finished() stay valid.
    joined_ = true;
    detail::ScopedEntry<T>* e = entry_;
    detail::scoped_join(e);
    if (e->panic) return Err(std::move(e->panic));
    if constexpr (std::is_void_v<T>)
      return {};
    else
      return std::move(*e->value);
  }

 private:
  friend class Scope;
  explicit ScopedJoinHandle(detail::ScopedEntry<T>* e) noexcept : entry_(e) {}
  detail::ScopedEntry<T>* entry_;
  bool joined_ = false;
};

/// The threads of one `scope()` call. `spawn` may be called from those threads too.
class Scope {
 public:
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  /// Starts a thread that may borrow anything that outlives the `scope()` call; panics with "failed
  /// to spawn thread: {:?}" when it cannot be started.
  template <class F>
  ScopedJoinHandle<std::invoke_result_t<F&>> spawn(F f) const {
    auto r = start(std::optional<String>(), std::nullopt, std::move(f));
    if (r.is_err()) [[unlikely]]
      result::unwrap_failed("failed to spawn thread", fmt::debug_arg(r.error()), TAVO_HERE());
    return std::move(r).value();
  }

 private:
  friend class Builder;
  /// Runs `f(scope)` and joins every thread started on the scope before returning `f`'s value, also
  /// when `f` or a thread panics. Then it panics in turn, with the payload of the panic caught
  /// first
  /// (`f`'s own, or a thread's whose handle did not take it by joining).
  template <class F>
  friend auto scope(F&& f) -> std::invoke_result_t<F&, Scope&>;
  Scope() noexcept = default;

  template <class F>
  auto start(std::optional<String> name, std::optional<usize> stack_size, F f) const
      -> io::Result<ScopedJoinHandle<std::invoke_result_t<F&>>> {
    using T = std::invoke_result_t<F&>;
    const usize stack = stack_size ? *stack_size : min_stack();
    Thread handle(name ? std::optional<Str>(name->as_str()) : std::nullopt);
    auto* entry = std::move(Box<detail::ScopedEntry<T>>::make(handle)).into_raw();
    entry->free = [](detail::ScopedEntryBase* e) {
      (void)Box<detail::ScopedEntry<T>>::from_raw(static_cast<detail::ScopedEntry<T>*>(e));
    };
    auto* start = std::move(Box<detail::ScopedStart<F, T>>::make(
                                detail::ScopedStart<F, T>{std::move(f), entry, &data_}))
                      .into_raw();
    io::Result<detail::NativeThread> native = detail::spawn_native(
        stack, handle, start, &detail::ScopedStart<F, T>::run, &detail::ScopedStart<F, T>::drop);
    if (native.is_err()) {
      entry->free(entry);
      return Err(std::move(native).error());
    }
    entry->native = *native;
    detail::scope_push(data_, entry);
    return ScopedJoinHandle<T>(entry);
  }

  mutable detail::ScopeData data_;
};

// Runs f(scope) and joins every thread started on the scope before returning f's value, also
// when f or a thread panics. Then it panics in turn, with the payload of the panic caught first
// (f's own, or a thread's whose handle did not take it by joining).
template <class F>
auto scope(F&& f) -> std::invoke_result_t<F&, Scope&> {
  using R = std::invoke_result_t<F&, Scope&>;
  Scope s;
  auto r = panic::catch_unwind([&]() -> R { return f(s); });
  Box<Any> own;
  usize order = 0;
  if (r.is_err()) {
    own = std::move(r).error();
    order = s.data_.panics.fetch_add(1, __ATOMIC_RELAXED) + 1;
  }
  Box<Any> first = detail::scope_finish(s.data_, std::move(own), order);
  if (first) panic::resume_unwind(std::move(first));
  // NOLINTNEXTLINE(bugprone-use-after-move): r was moved from only on its error side
  if constexpr (!std::is_void_v<R>) return std::move(r).value();
}

/// A thread of `scope` with this builder's settings (declared in `Builder`).
template <class F>
auto Builder::spawn_scoped(const Scope& scope,
                           F f) && -> io::Result<ScopedJoinHandle<std::invoke_result_t<F&>>> {
  return scope.start(std::move(name_), stack_size_, std::move(f));
}

/// Offers the processor to other threads (`sched_yield`).
TAVO_API void yield_now() noexcept;
/// Blocks the calling thread for at least `dur`; a signal does not cut it short. Zero makes no
/// system call.
TAVO_API void sleep(time::Duration dur);
/// `sleep` for `ms` milliseconds.
inline void sleep_ms(std::uint32_t ms) {
  sleep(time::Duration::from_millis(ms));
}
/// How many threads can run at once: the number of processors the calling thread may run on
/// (never 0), or why it is not known. On Linux that is the processors of its affinity mask (as
/// taskset, cpusets and containers restrict it; threads inherit their creator's mask), or the
/// online processors where the mask cannot be read; on macOS, which has no affinity masks, the
/// online processors. CPU time quotas (a cgroup's cpu.max, e.g. a container's "--cpus=2") are not
/// counted: a process allowed half of one processor's time on 16 still gets 16.
TAVO_API io::Result<usize> available_concurrency();

} // namespace tavo::thread

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// @{

/// The short-backtrace begin marker: calls `f(data)`. A short backtrace shows the frames above
/// it (a thread's routine is run through it), none of those below.
extern "C" TAVO_API void __tavo_begin_short_backtrace(void (*f)(void*), void* data);

/// @}
