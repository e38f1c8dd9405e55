// layer: std
// What tavo/thread/spawn.hpp's thread start runs on: the native thread calls, the packet an
// outcome travels in to the joiner, the start routine of a spawned thread, and a scope's record of
// its threads.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <tavo/detail/atomic.hpp>
#include <tavo/io/error.hpp>
#include <tavo/panic/payload.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/thread.hpp>

extern "C" TAVO_API void __tavo_begin_short_backtrace(void (*f)(void*), void* data);

namespace tavo::inline TAVO_ABI::thread::detail {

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

} // namespace tavo::thread::detail
