// layer: std
// The panic runtime: catching a panic (`catch_unwind`), rethrowing a payload (`resume_unwind`),
// the process-wide panic hook (`set_hook`, `take_hook`), and the platform layer's own panics
// (`panicking::begin_panic`, `begin_panic_fmt`).
//
// A panic runs the hook (by default the report "thread '{name}' panicked at '{msg}', {loc}" on
// standard error), then unwinds to the nearest catching frame, running destructors on the way.
// A panic while the thread is already panicking (in a destructor during unwinding, or in the
// hook) ends the process. Destructors that may panic must be `noexcept(false)`: a panic through
// a `noexcept` frame terminates the process.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/panic/payload.hpp>
#include <tavo/result.hpp>

// The catching frame: calls call(data); 0 when it returned, 1 when an unwind reached it (the
// exception object is then in *exception).
extern "C" TAVO_API int __tavo_try(void (*call)(void*), void* data, void** exception);

namespace tavo::inline TAVO_ABI::panic {

// An owned callable taking the `PanicInfo` of a panic; shared by every panicking thread, so it
// must be safe to call from several threads at once.
class PanicHook {
 public:
  PanicHook() noexcept = default; // empty: calling it does nothing
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, PanicHook> &&
           std::is_invocable_v<const std::decay_t<F>&, const PanicInfo&>) PanicHook(F f)
      : f_(Box<Base>(Box<Impl<std::decay_t<F>>>::make(std::move(f)))) {}
  PanicHook(PanicHook&&) noexcept = default;
  PanicHook& operator=(PanicHook&&) noexcept = default;

  void operator()(const PanicInfo& info) const {
    if (f_) f_->call(info);
  }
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

// Replaces the hook. Panics with "cannot modify the panic hook from a panicking thread" when
// called while the thread panics (a hook that sets a hook thus ends the process). The old
// hook is destroyed after the lock is released.
TAVO_API void set_hook(PanicHook hook);
// Removes the custom hook and returns it (or a hook that prints the default report); the
// default report is used from then on. Same panicking check as set_hook.
TAVO_API PanicHook take_hook();
// The built-in report, for hooks that add to it.
TAVO_API void default_hook(const PanicInfo& info);

// Raises `payload` again without running the hook.
[[noreturn]] TAVO_API void resume_unwind(Box<Any> payload);

namespace detail {
// After the catching frame caught `exception`: its payload into *payload, and the thread's panic
// count lowered.
TAVO_API TAVO_COLD void take_caught_payload(void* exception, Box<Any>* payload);
} // namespace detail

// Runs f, catching a panic: f's value, or the panic's payload. A foreign (C++) exception that
// reaches it ends the process ("fatal runtime error: Tavo cannot catch foreign exceptions").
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

// Panics with a static-string payload and no message at `loc`.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void begin_panic_at(Str msg, const Location& loc);
// The same at the caller's location.
[[noreturn]] TAVO_MACHINERY inline void begin_panic(Str msg, TAVO_CALLER_PARAMS) {
  begin_panic_at(msg, TAVO_CALLER);
}
// Panics with a formatted message at `loc`.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void begin_panic_fmt(const fmt::Arguments& msg,
                                                                    const Location& loc);
} // namespace tavo::panicking

extern "C" {
// Starts the unwind with `payload`; every panic passes through here. When the unwinder cannot
// start, the process ends with "fatal runtime error: failed to initiate panic, error {code}".
[[noreturn]] TAVO_API void tavo_panic(tavo::panic::BoxMeUp* payload);
}
