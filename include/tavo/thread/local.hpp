// layer: std
// Thread-local values: each thread gets its own copy of a variable, created on first use and
// destroyed when the thread ends, in the order the variables were first used (a value first used
// by another value's destructor is destroyed in a later pass). Access during or after its
// destruction is the recoverable `AccessError`; `with` turns that into the panic
// "cannot access a Thread Local Storage value during or after destruction: AccessError".
//
//   TAVO_THREAD_LOCAL(static, COUNTER, tavo::cell::RefCell<int>, 0);
//   COUNTER.with([](auto& c) { *c.borrow_mut() += 1; });
//
// Types without a destructor register nothing and are never reported destroyed. Beside these,
// `StaticKey` is a process-wide OS thread-local key created on first use.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <tavo/detail/atomic.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::thread {

// The thread-local value is being destroyed or already was.
class AccessError {
 public:
  friend TAVO_API fmt::Result fmt_display(const AccessError& e, fmt::Formatter& f);
  friend TAVO_API fmt::Result fmt_debug(const AccessError& e, fmt::Formatter& f);
};

namespace detail {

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

} // namespace detail

template <class T>
class LocalKey {
 public:
  // This thread's value, or null once it is being destroyed.
  using Accessor = T* (*)();
  constexpr explicit LocalKey(Accessor a) noexcept : inner(a) {}

  // f(value), or AccessError without calling f.
  template <class F>
  auto try_with(F&& f) const -> Result<std::invoke_result_t<F, T&>, AccessError> {
    using R = std::invoke_result_t<F, T&>;
    static_assert(!std::is_reference_v<R>, "try_with returns values; use with() for references");
    T* p = inner();
    if (p == nullptr) [[unlikely]]
      return Err(AccessError{});
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(f)(*p);
      return {};
    } else {
      return std::forward<F>(f)(*p);
    }
  }

  // f(value); panics at the caller's position when the value is gone.
  template <class F>
  decltype(auto) with(F&& f, TAVO_CALLER_PARAMS) const {
    T* p = inner();
    if (p == nullptr) [[unlikely]]
      detail::access_failed(TAVO_CALLER);
    return std::forward<F>(f)(*p);
  }

  Accessor inner;
};

// A process-wide OS thread-local key (over pthread keys), created on first use; the optional
// destructor is the OS key's. 0 is never a valid `key` here: it means "not created yet".
class TAVO_API StaticKey {
 public:
  constexpr explicit StaticKey(void (*dtor)(void*) = nullptr) noexcept : key_(0), dtor_(dtor) {}
  usize key() {
    const usize k = key_.load(__ATOMIC_RELAXED);
    return k != 0 ? k : lazy_init();
  }
  void* get();
  void set(void* value);

 private:
  usize lazy_init();
  tavo::detail::Atomic<usize> key_;
  void (*dtor_)(void*);
};

// One created OS key; destroying the wrapper leaves the key valid for the life of the process.
class TAVO_API Key {
 public:
  explicit Key(void (*dtor)(void*) = nullptr);
  usize key() const noexcept { return key_; }
  void* get() const;
  void set(void* value) const;

 private:
  usize key_;
};

} // namespace tavo::thread

// Declares NAME, a LocalKey<TYPE> whose per-thread value starts as TYPE(INIT...), built lazily on
// the thread's first access. STORAGE is `static` or `inline` (for a header).
#define TAVO_THREAD_LOCAL(STORAGE, NAME, TYPE, ...)                                                \
  STORAGE constexpr ::tavo::thread::LocalKey<TYPE> NAME {                                          \
    []() -> TYPE* {                                                                                \
      static thread_local constinit ::tavo::thread::detail::FastKey<TYPE> slot{};                  \
      return slot.get([]() -> TYPE { return TYPE(__VA_ARGS__); });                                 \
    }                                                                                              \
  }
