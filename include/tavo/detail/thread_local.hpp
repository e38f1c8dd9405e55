// layer: std
// The per-thread slot behind TAVO_THREAD_LOCAL (tavo/thread/local.hpp) and its destructor
// registration.
#pragma once

#include <new>
#include <type_traits>

#include <tavo/panic/core.hpp>

namespace tavo::inline TAVO_ABI::thread::detail {

[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void access_failed(const Location& loc);

// Appends (slot, destructor) to this thread's destructor list; the list runs at thread exit.
TAVO_API void register_dtor(void* slot, void (*dtor)(void*));

enum class DtorState : unsigned char { Unregistered = 0, Registered = 1, RunningOrHasRun = 2 };

// One thread's slot of one variable. Zero-initialised and trivially destructible, so the slot
// itself needs no guard or registration of its own in the thread-local block.
template <class T>
struct FastKey {
  alignas(T) unsigned char storage[sizeof(T)];
  bool present;
  DtorState dtor_state;

  T* value() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }

  template <class Init>
  T* get(Init init) {
    if (present) [[likely]]
      return value();
    return try_initialize(init);
  }

  template <class Init>
  [[gnu::noinline]] T* try_initialize(Init init) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      if (dtor_state == DtorState::RunningOrHasRun) return nullptr;
      if (dtor_state == DtorState::Unregistered) {
        register_dtor(this, &destroy_value);
        dtor_state = DtorState::Registered;
      }
    }
    // Built in place: no temporary whose destructor would run with side effects of its own. The
    // initialiser must not use the variable it initialises.
    ::new (storage) T(init());
    present = true;
    return value();
  }

  // Called by the destructor list: the slot reads as destroyed before the value's destructor
  // runs, so that destructor (and every later one) gets AccessError instead of a new value.
  static void destroy_value(void* p) {
    auto* k = static_cast<FastKey*>(p);
    k->dtor_state = DtorState::RunningOrHasRun;
    if (!k->present) return;
    k->present = false;
    k->value()->~T();
  }
};

} // namespace tavo::thread::detail
