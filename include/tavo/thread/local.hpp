// layer: std
/// \file
/// \brief Thread-local values: `LocalKey` and `TAVO_THREAD_LOCAL`.
///
/// Each thread gets its own copy of a variable declared with `TAVO_THREAD_LOCAL`, built on the
/// thread's first use and destroyed when the thread ends, in the order the variables were first
/// used (a value first used by another value's destructor is destroyed in a later pass). Access
/// during or after its destruction is the recoverable `AccessError`; `with` turns that into the
/// panic "cannot access a Thread Local Storage value during or after destruction: AccessError".
/// Types without a destructor register nothing and are never reported destroyed.
///
/// Example (examples/doc/thread_local.cpp):
/// \include thread_local.cpp
///
/// For compiled code, after the user API: `StaticKey` and `Key`, process-wide OS thread-local
/// keys.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <tavo/detail/atomic.hpp>
#include <tavo/detail/thread_local.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::thread {

/// The thread-local value is being destroyed or already was.
class AccessError {
 public:
  /// "already destroyed", padded.
  friend TAVO_API fmt::Result fmt_display(const AccessError& e, fmt::Formatter& f);
  /// `AccessError`.
  friend TAVO_API fmt::Result fmt_debug(const AccessError& e, fmt::Formatter& f);
};

/// A thread-local variable: each thread reaches its own value through `with` or `try_with`. Made
/// by `TAVO_THREAD_LOCAL`.
template <class T>
class LocalKey {
 public:
  /// What finds this thread's value (building it on first use), or null once it is being destroyed.
  using Accessor = T* (*)();
  /// A key over its accessor (what `TAVO_THREAD_LOCAL` writes).
  constexpr explicit LocalKey(Accessor a) noexcept : inner(a) {}

  /// `f(value)` with this thread's value (built on first use), or `AccessError` without calling `f`
  /// once the value is being destroyed or was. `f` returns a value, not a reference.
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

  /// `f(value)` with this thread's value (built on first use). Panics at the caller's position with
  /// "cannot access a Thread Local Storage value during or after destruction: AccessError" once the
  /// value is being destroyed or was.
  template <class F>
  decltype(auto) with(F&& f, TAVO_CALLER_PARAMS) const {
    T* p = inner();
    if (p == nullptr) [[unlikely]]
      detail::access_failed(TAVO_CALLER);
    return std::forward<F>(f)(*p);
  }

  /// The accessor.
  Accessor inner;
};

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// Process-wide OS thread-local keys, for the runtime's own per-thread words.
/// @{

/// A process-wide OS thread-local key (a pthread key), created on first use; usable from its
/// constant initialisation on and never destroyed. The optional destructor is the OS key's. 0 is
/// never a valid `key` here: it means "not created yet". Failing to create the key is an assertion
/// panic, or the fatal runtime error "assertion failed: key != 0".
class TAVO_API StaticKey {
 public:
  /// A key not created yet, whose values `dtor` will receive at thread exit (when not null).
  constexpr explicit StaticKey(void (*dtor)(void*) = nullptr) noexcept : key_(0), dtor_(dtor) {}
  /// The OS key, created on first use.
  usize key() {
    const usize k = key_.load(__ATOMIC_RELAXED);
    return k != 0 ? k : lazy_init();
  }
  /// The calling thread's value (null until set).
  void* get();
  /// Sets the calling thread's value.
  void set(void* value);

 private:
  usize lazy_init();
  tavo::detail::Atomic<usize> key_;
  void (*dtor_)(void*);
};

/// One created OS key; destroying the wrapper leaves the key valid for the life of the process.
class TAVO_API Key {
 public:
  /// Creates the key (an assertion panic when the system refuses).
  explicit Key(void (*dtor)(void*) = nullptr);
  /// The OS key.
  usize key() const noexcept { return key_; }
  /// The calling thread's value (null until set).
  void* get() const;
  /// Sets the calling thread's value.
  void set(void* value) const;

 private:
  usize key_;
};

/// @}

} // namespace tavo::thread

/// Declares `NAME`, a `LocalKey<TYPE>` whose per-thread value starts as `TYPE(INIT...)`, built
/// lazily on the thread's first access. `STORAGE` is `static` or `inline` (for a header). The
/// initialiser must not use the variable it initialises.
///
///     TAVO_THREAD_LOCAL(static, COUNTER, tavo::cell::RefCell<int>, 0);
///     COUNTER.with([](auto& c) { *c.borrow_mut() += 1; });
#define TAVO_THREAD_LOCAL(STORAGE, NAME, TYPE, ...)                                                \
  STORAGE constexpr ::tavo::thread::LocalKey<TYPE> NAME {                                          \
    []() -> TYPE* {                                                                                \
      static thread_local constinit ::tavo::thread::detail::FastKey<TYPE> slot{};                  \
      return slot.get([]() -> TYPE { return TYPE(__VA_ARGS__); });                                 \
    }                                                                                              \
  }
