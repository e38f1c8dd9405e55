// layer: std
// Starting threads: Builder (name, stack size) and spawn, JoinHandle (join gives the routine's
// value or the payload of the panic that ended it; dropping the handle detaches the thread),
// sleep, yield_now, the processor count, and the default stack size; scoped threads (scope),
// which may borrow from the caller because the scope joins them all before it returns.
//
// A spawned thread gets, before the routine runs: the spawning thread's output-capture sinks,
// its OS-visible name (cut to what the system keeps; thread::current().name() keeps all of it),
// its information record (guard range and handle), an alternate signal stack for stack-overflow
// reports, and a panic guard whose outcome join() returns.
//   spawn          io::Error of pthread_create's code; InvalidInput for a stack size that cannot
//                  be rounded up to whole pages
//   join           panics "failed to join thread: {}" when pthread_join fails
//   min_stack      TAVO_MIN_STACK (a decimal byte count) read once per process, else 2 MiB
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <tavo/detail/atomic.hpp>
#include <tavo/io/error.hpp>
#include <tavo/panic/payload.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/string.hpp>
#include <tavo/thread.hpp>

extern "C" TAVO_API void __tavo_begin_short_backtrace(void (*f)(void*), void* data);

namespace tavo::inline TAVO_ABI::thread {

namespace detail {

// The native thread: a pthread_t held as a word.
using NativeThread = usize;

// Starts a thread that installs its per-thread state for `handle` and then calls run(ctx); on a
// failed start drop(ctx) is called instead. `stack` is the requested size in bytes.
TAVO_API io::Result<NativeThread> spawn_native(usize stack, const Thread& handle, void* ctx,
                                               void (*run)(void*), void (*drop)(void*));
TAVO_API void join_native(NativeThread t);
TAVO_API void detach_native(NativeThread t) noexcept;

// Where the outcome travels from the thread to the joiner; shared by both, freed by the last.
template <class T>
struct Packet {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  tavo::detail::Atomic<usize> refs{2};
  std::optional<tavo::Result<Value, Box<Any>>> outcome;

  static void release(Packet* p) {
    if (p->refs.fetch_sub(1, __ATOMIC_ACQ_REL) == 1) (void)Box<Packet>::from_raw(p);
  }
};

template <class F, class T>
struct Start {
  F f;
  Packet<T>* packet;

  using Value = typename Packet<T>::Value;
  struct Call {
    Start* self;
    std::optional<Value>* value;
  };
  // Runs the routine just inside the short-backtrace begin marker: the outermost frame a short
  // backtrace of this thread shows is the routine's. Named and tagged, unlike a lambda, so that
  // short backtraces recognise it (see TAVO_MACHINERY).
  TAVO_MACHINERY static void call(void* p) {
    Call& c = *static_cast<Call*>(p);
    if constexpr (std::is_void_v<T>) {
      c.self->f();
      c.value->emplace();
    } else {
      c.value->emplace(c.self->f());
    }
  }

  static void run(void* p) {
    Box<Start> self = Box<Start>::from_raw(static_cast<Start*>(p));
    std::optional<Value> value;
    Call c{&*self, &value};
    auto body = [&] { __tavo_begin_short_backtrace(&call, &c); };
    tavo::Result<void, Box<Any>> r = panic::catch_unwind(body);
    Packet<T>* packet = self->packet;
    if (r.is_ok())
      packet->outcome.emplace(std::move(*value));
    else
      packet->outcome.emplace(Err(std::move(r).error_unchecked()));
    self = Box<Start>(); // the routine's captures go before the joiner may see the outcome
    Packet<T>::release(packet);
  }
  static void drop(void* p) {
    Box<Start> self = Box<Start>::from_raw(static_cast<Start*>(p));
    Packet<T>* packet = self->packet;
    self = Box<Start>();
    Packet<T>::release(packet);
  }
};

} // namespace detail

template <class T>
class JoinHandle {
 public:
  JoinHandle(JoinHandle&& o) noexcept
      : native_(std::exchange(o.native_, std::nullopt)), thread_(std::move(o.thread_)),
        packet_(std::exchange(o.packet_, nullptr)) {}
  JoinHandle& operator=(JoinHandle&&) = delete;
  // Detaches a thread not joined.
  ~JoinHandle() {
    if (native_) detail::detach_native(*native_);
    if (packet_) detail::Packet<T>::release(packet_);
  }

  const Thread& thread() const noexcept { return thread_; }
  // True once the routine has returned or panicked (its captures are gone by then); never
  // blocks. join() after that does not wait for the routine.
  bool is_finished() const noexcept { return packet_->refs.load(__ATOMIC_ACQUIRE) == 1; }
  // The pthread_t, as a word.
  detail::NativeThread native_handle() const noexcept { return *native_; }

  // Waits for the thread: its routine's value, or the payload of its panic.
  tavo::Result<T, Box<Any>> join() && {
    detail::join_native(*std::exchange(native_, std::nullopt));
    auto& outcome = *packet_->outcome;
    if (outcome.is_err()) return Err(std::move(outcome).error_unchecked());
    if constexpr (std::is_void_v<T>)
      return {};
    else
      return std::move(outcome).value_unchecked();
  }

 private:
  friend class Builder;
  JoinHandle(detail::NativeThread n, Thread t, detail::Packet<T>* p) noexcept
      : native_(n), thread_(std::move(t)), packet_(p) {}
  std::optional<detail::NativeThread> native_;
  Thread thread_;
  detail::Packet<T>* packet_;
};

// The default stack size for new threads (TAVO_MIN_STACK, read once, else 2 MiB).
TAVO_API usize min_stack();

class Scope;
template <class T>
class ScopedJoinHandle;

class TAVO_API Builder {
 public:
  Builder() noexcept = default;
  Builder name(String n) && {
    name_ = std::move(n);
    return std::move(*this);
  }
  Builder stack_size(usize size) && noexcept {
    stack_size_ = size;
    return std::move(*this);
  }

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

  // A thread of `scope`, as Scope::spawn but with this builder's name and stack size.
  template <class F>
  auto spawn_scoped(const Scope& scope,
                    F f) && -> io::Result<ScopedJoinHandle<std::invoke_result_t<F&>>>;

  // Builder { name: Some("worker"), stack_size: None }
  friend TAVO_API fmt::Result fmt_debug(const Builder& b, fmt::Formatter& f);

 private:
  std::optional<String> name_;
  std::optional<usize> stack_size_;
};

// A thread with the default settings; panics ("failed to spawn thread: {:?}") when it cannot
// be started.
template <class F>
JoinHandle<std::invoke_result_t<F&>> spawn(F f) {
  auto r = Builder().spawn(std::move(f));
  if (r.is_err()) [[unlikely]]
    result::unwrap_failed("failed to spawn thread", fmt::debug_arg(r.error_unchecked()),
                          TAVO_HERE());
  return std::move(r).value_unchecked();
}

namespace detail {

// One thread of a scope. The scope owns it: it is freed when the scope has joined every thread,
// so a handle must not outlive its scope.
struct ScopedEntryBase {
  explicit ScopedEntryBase(Thread t) noexcept : thread(std::move(t)) {}
  ScopedEntryBase* next = nullptr;
  NativeThread native = 0;
  // Set by whoever joins the native thread: the handle, or the scope at its end.
  tavo::detail::Atomic<bool> claimed{false};
  // Set once the routine has returned or panicked and its captures are gone.
  tavo::detail::Atomic<bool> finished{false};
  // The payload of the routine's panic until someone takes it, and when it was caught.
  Box<Any> panic;
  usize panic_order = 0;
  Thread thread;
  void (*free)(ScopedEntryBase*) = nullptr;
};

struct ScopeData {
  // The threads started so far, newest first (pushed by compare-and-swap: scoped threads may
  // start threads of their own).
  tavo::detail::Atomic<ScopedEntryBase*> entries{nullptr};
  // Orders the panics caught in the scope, from 1.
  tavo::detail::Atomic<usize> panics{0};
};

TAVO_API void scope_push(ScopeData& d, ScopedEntryBase* e) noexcept;
// Joins the thread unless already joined: by the handle, or by the scope at its end.
TAVO_API void scoped_join(ScopedEntryBase* e);
// Joins every thread not joined yet (also those they start), frees the entries, and returns the
// panic payload caught first among `own` (with its order) and the threads' unclaimed ones.
TAVO_API Box<Any> scope_finish(ScopeData& d, Box<Any> own, usize own_order);

template <class T>
struct ScopedEntry : ScopedEntryBase {
  using Value = typename Packet<T>::Value;
  using ScopedEntryBase::ScopedEntryBase;
  std::optional<Value> value;
};

template <class F, class T>
struct ScopedStart {
  F f;
  ScopedEntry<T>* entry;
  ScopeData* scope;

  static void run(void* p) {
    Box<ScopedStart> self = Box<ScopedStart>::from_raw(static_cast<ScopedStart*>(p));
    ScopedEntry<T>* e = self->entry;
    auto body = [&] {
      auto call = [&] {
        if constexpr (std::is_void_v<T>) {
          self->f();
          e->value.emplace();
        } else {
          e->value.emplace(self->f());
        }
      };
      __tavo_begin_short_backtrace([](void* c) { (*static_cast<decltype(call)*>(c))(); }, &call);
    };
    tavo::Result<void, Box<Any>> r = panic::catch_unwind(body);
    if (r.is_err()) {
      e->panic = std::move(r).error();
      e->panic_order = self->scope->panics.fetch_add(1, __ATOMIC_RELAXED) + 1;
    }
    self = Box<ScopedStart>(); // the borrowing captures go before anyone sees the thread finished
    e->finished.store(true, __ATOMIC_RELEASE);
  }
  static void drop(void* p) { (void)Box<ScopedStart>::from_raw(static_cast<ScopedStart*>(p)); }
};

} // namespace detail

// A scoped thread's handle: join() waits for it early and takes its outcome (a panic taken so
// is not raised again by the scope). Dropping it leaves the joining to the scope. It must not
// outlive its scope.
template <class T>
class ScopedJoinHandle {
 public:
  ScopedJoinHandle(ScopedJoinHandle&& o) noexcept : entry_(std::exchange(o.entry_, nullptr)) {}
  ScopedJoinHandle& operator=(ScopedJoinHandle&&) = delete;

  const Thread& thread() const noexcept { return entry_->thread; }
  // True once the routine has returned or panicked; never blocks.
  bool is_finished() const noexcept { return entry_->finished.load(__ATOMIC_ACQUIRE); }
  // Waits for the thread: its routine's value, or the payload of its panic.
  tavo::Result<T, Box<Any>> join() && {
    detail::ScopedEntry<T>* e = std::exchange(entry_, nullptr);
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
};

// The threads of one scope() call. spawn may be called from those threads too.
class Scope {
 public:
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Starts a thread that may borrow anything that outlives the scope() call; panics
  // ("failed to spawn thread: {:?}") when it cannot be started.
  template <class F>
  ScopedJoinHandle<std::invoke_result_t<F&>> spawn(F f) const {
    auto r = start(std::optional<String>(), std::nullopt, std::move(f));
    if (r.is_err()) [[unlikely]]
      result::unwrap_failed("failed to spawn thread", fmt::debug_arg(r.error()), TAVO_HERE());
    return std::move(r).value();
  }

 private:
  friend class Builder;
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
  if constexpr (!std::is_void_v<R>) return std::move(r).value();
}

template <class F>
auto Builder::spawn_scoped(const Scope& scope,
                           F f) && -> io::Result<ScopedJoinHandle<std::invoke_result_t<F&>>> {
  return scope.start(std::move(name_), stack_size_, std::move(f));
}

TAVO_API void yield_now() noexcept;
// At least `dur`; a signal does not cut it short. Zero makes no system call.
TAVO_API void sleep(time::Duration dur);
inline void sleep_ms(std::uint32_t ms) {
  sleep(time::Duration::from_millis(ms));
}
// How many threads can run at once: the number of processors the calling thread may run on
// (never 0), or why it is not known. On Linux that is the processors of its affinity mask (as
// taskset, cpusets and containers restrict it; threads inherit their creator's mask), or the
// online processors where the mask cannot be read; on macOS, which has no affinity masks, the
// online processors. CPU time quotas (a cgroup's cpu.max, e.g. a container's "--cpus=2") are not
// counted: a process allowed half of one processor's time on 16 still gets 16.
TAVO_API io::Result<usize> available_concurrency();

} // namespace tavo::thread
