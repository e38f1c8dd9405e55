// layer: std
/// \file
/// \brief The panic runtime: catching a panic (`catch_unwind`), raising a payload again
/// (`resume_unwind`) and the process-wide panic hook (`set_hook`, `take_hook`).
///
/// A panic runs the hook (by default the report "thread '{name}' panicked at '{msg}', {loc}" on
/// standard error, with a backtrace when `TAVO_BACKTRACE` asks for one), then unwinds to the
/// nearest catching frame (`catch_unwind`, a spawned thread's guard, or the runtime's guard
/// around the main function), running destructors on the way. A panic while the thread is
/// already panicking (in a destructor during unwinding, or in the hook) ends the process after
/// a one-line message. Destructors that may panic must be `noexcept(false)`: a panic through a
/// `noexcept` frame terminates the process.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
///
/// For compiled code, after the user API: the catching frame `__tavo_try`, the platform layer's
/// own panics (`panicking::begin_panic`, `begin_panic_fmt`) and `tavo_panic`, through which
/// every unwind starts.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/panic/payload.hpp>
#include <tavo/result.hpp>

// The catching frame, declared ahead of catch_unwind, which calls it (documented below).
extern "C" TAVO_API int __tavo_try(void (*call)(void*), void* data, void** exception);

namespace tavo::inline TAVO_ABI::panic {

/// An owned callable taking the `PanicInfo` of a panic. The hook is shared by every panicking
/// thread, so it must be safe to call from several threads at once. Move-only; a moved-from hook
/// is empty.
class PanicHook {
 public:
  /// The empty hook: calling it does nothing.
  PanicHook() noexcept = default; // empty: calling it does nothing
  /// Any callable `f(const PanicInfo&)`, moved in.
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, PanicHook> &&
           std::is_invocable_v<const std::decay_t<F>&, const PanicInfo&>) PanicHook(F f)
      : f_(Box<Base>(Box<Impl<std::decay_t<F>>>::make(std::move(f)))) {}
  /// Takes over `o`'s callable; `o` is empty afterwards.
  PanicHook(PanicHook&&) noexcept = default;
  /// Destroys this hook's callable and takes over `o`'s.
  PanicHook& operator=(PanicHook&&) noexcept = default;

  /// Calls the callable with `info` (nothing when empty).
  void operator()(const PanicInfo& info) const {
    if (f_) f_->call(info);
  }
  /// Whether there is a callable.
  explicit operator bool() const noexcept { return static_cast<bool>(f_); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void call(const PanicInfo& info) const = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F fn) : f(std::move(fn)) {}
    void call(const PanicInfo& info) const override { f(info); }
    F f;
  };
  Box<Base> f_;
};

/// Replaces the process-wide hook. Panics with "cannot modify the panic hook from a panicking
/// thread" when called while the thread panics (so a hook that sets a hook ends the process). The
/// old hook is destroyed after the lock is released.
TAVO_API void set_hook(PanicHook hook);
/// Removes the custom hook and returns it (or a hook that prints the default report, when none was
/// set); the default report is used from then on. The same panicking check as `set_hook`.
TAVO_API PanicHook take_hook();
/// The built-in report, for hooks that add to it: "thread '{name}' panicked at '{msg}', {loc}" on
/// the thread's panic sink or standard error, and the backtrace that `TAVO_BACKTRACE` asks for.
TAVO_API void default_hook(const PanicInfo& info);

/// Raises `payload` again (to the nearest catching frame) without running the hook; the panic
/// counts go up as for a panic.
[[noreturn]] TAVO_API void resume_unwind(Box<Any> payload);

namespace detail {
// After the catching frame caught `exception`: its payload into *payload, and the thread's panic
// count lowered.
TAVO_API TAVO_COLD void take_caught_payload(void* exception, Box<Any>* payload);
} // namespace detail

/// Runs `f()`, catching a panic: `f`'s value, or the panic's payload (the panic counts go down
/// again). A foreign (C++) exception that reaches it ends the process ("fatal runtime error: Tavo
/// cannot catch foreign exceptions").
template <class F>
auto catch_unwind(F&& f) -> Result<std::invoke_result_t<F&>, Box<Any>> {
  using R = std::invoke_result_t<F&>;
  // The payload exists only on the caught path, so the normal path is the call alone.
  if constexpr (std::is_void_v<R>) {
    auto thunk = [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); };
    void* exception;
    if (__tavo_try(thunk, &f, &exception) != 0) [[unlikely]] {
      Box<Any> payload;
      detail::take_caught_payload(exception, &payload);
      return Err(std::move(payload));
    }
    return {};
  } else {
    struct Frame {
      std::remove_reference_t<F>* f;
      std::optional<R> value;
    } frame{&f, std::nullopt};
    auto thunk = [](void* p) {
      auto* fr = static_cast<Frame*>(p);
      fr->value.emplace((*fr->f)());
    };
    void* exception;
    if (__tavo_try(thunk, &frame, &exception) != 0) [[unlikely]] {
      Box<Any> payload;
      detail::take_caught_payload(exception, &payload);
      return Err(std::move(payload));
    }
    return std::move(*frame.value);
  }
}

} // namespace tavo::panic

namespace tavo::inline TAVO_ABI::panicking {

/// \name For compiled code
/// The platform layer's own panics.
/// @{

/// Panics with a static-string payload and no message at `loc`.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void begin_panic_at(Str msg, const Location& loc);
/// `begin_panic_at` at the caller's location.
[[noreturn]] TAVO_MACHINERY inline void begin_panic(Str msg, TAVO_CALLER_PARAMS) {
  begin_panic_at(msg, TAVO_CALLER);
}
/// Panics with a formatted message at `loc`.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void begin_panic_fmt(const fmt::Arguments& msg,
                                                                    const Location& loc);

/// @}

} // namespace tavo::panicking

/// \name For compiled code
/// The entry points that start and catch an unwind.
/// @{

extern "C" {
/// Starts the unwind with `payload`; every panic passes through here. When the unwinder cannot
/// start, the process ends with "fatal runtime error: failed to initiate panic, error {code}".
[[noreturn]] TAVO_API void tavo_panic(tavo::panic::BoxMeUp* payload);
}

/// The catching frame: calls `call(data)`; 0 when it returned, 1 when an unwind reached it (the
/// exception object is then in `*exception`).
extern "C" TAVO_API int __tavo_try(void (*call)(void*), void* data, void** exception);

/// @}
