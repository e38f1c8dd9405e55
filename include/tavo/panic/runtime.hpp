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

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/panic/payload.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::panic::detail {
// What the catching frame gives back, in two registers: `caught` 0 and what its callee left in
// the integer return register, or `caught` 1 and the exception object that reached the frame.
struct TryOutcome {
  std::uintptr_t word;
  std::uintptr_t caught;
};
// The catching frame's callee, a function of `data` returning nothing or a value that the
// psABI returns in %rax alone; the frame passes %rax on untouched.
using TryCall = void (*)(void*);
} // namespace tavo::panic::detail

// The catching frame, declared ahead of catch_unwind, which calls it (documented below); called
// through its GOT slot where the compiler can (one jump fewer than through the PLT).
#if __has_attribute(noplt)
#define TAVO_TRY_NOPLT_ __attribute__((noplt))
#else
#define TAVO_TRY_NOPLT_
#endif
extern "C" TAVO_API TAVO_TRY_NOPLT_ tavo::panic::detail::TryOutcome
__tavo_try(void* data, tavo::panic::detail::TryCall call);
#undef TAVO_TRY_NOPLT_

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

// Results the callee returns in %rax alone, which come out of the catching frame as they went
// in: f's thunk returns R itself, and may end in a tail call into f's body.
template <class R>
inline constexpr bool in_register = sizeof(R) <= sizeof(std::uintptr_t) &&
                                    (std::is_integral_v<R> || std::is_enum_v<R> ||
                                     std::is_pointer_v<R>);
template <>
inline constexpr bool in_register<void> = true;
// Other small plain values travel as the bytes of a word.
template <class R>
inline constexpr bool in_word = std::is_trivially_copyable_v<R> &&
                                sizeof(R) <= sizeof(std::uintptr_t);
template <>
inline constexpr bool in_word<void> = true;

// A thunk as the frame's callee type (through the generic function type, which says the cast
// is meant: the frame's caller reads the result as the psABI returns it).
template <class T>
TryCall as_try_call(T (*thunk)(void*)) noexcept {
  return reinterpret_cast<TryCall>(reinterpret_cast<void (*)()>(thunk));
}

// R from the register it was returned in: its low bytes, the rest unspecified.
template <class R>
R from_register(std::uintptr_t w) noexcept {
  if constexpr (std::is_same_v<R, bool>) {
    return static_cast<unsigned char>(w) != 0;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(w);
  } else if constexpr (std::is_enum_v<R>) {
    return static_cast<R>(static_cast<std::underlying_type_t<R>>(w));
  } else {
    return static_cast<R>(w);
  }
}
} // namespace detail

/// Runs `f()`, catching a panic: `f`'s value, or the panic's payload (the panic counts go down
/// again). A foreign (C++) exception that reaches it ends the process ("fatal runtime error: Tavo
/// cannot catch foreign exceptions").
template <class F>
auto catch_unwind(F&& f) -> Result<std::invoke_result_t<F&>, Box<Any>> {
  using R = std::invoke_result_t<F&>;
  using Fn = std::remove_reference_t<F>;
  // The normal path is the call alone: a value that fits a register comes back in one (a round
  // trip through memory would sit on the path of a caller that feeds it back in), a larger one
  // is built in this frame, and the payload exists only on the caught path.
  panic::detail::TryOutcome out;
  [[maybe_unused]] std::conditional_t<detail::in_word<R>, char, std::optional<R>> value;
  if constexpr (detail::in_register<R>) {
    R (*thunk)(void*) = [](void* p) -> R { return (*static_cast<Fn*>(p))(); };
    out = __tavo_try(&f, detail::as_try_call(thunk));
  } else if constexpr (detail::in_word<R>) {
    std::uintptr_t (*thunk)(void*) = [](void* p) -> std::uintptr_t {
      const R r = (*static_cast<Fn*>(p))();
      std::uintptr_t w = 0;
      std::memcpy(&w, &r, sizeof(R));
      return w;
    };
    out = __tavo_try(&f, detail::as_try_call(thunk));
  } else {
    struct Frame {
      Fn* f;
      std::optional<R>* value;
    } frame{&f, &value};
    out = __tavo_try(&frame, [](void* p) {
      auto* fr = static_cast<Frame*>(p);
      fr->value->emplace((*fr->f)());
    });
  }
  if (out.caught != 0) [[unlikely]] {
    Box<Any> payload;
    detail::take_caught_payload(reinterpret_cast<void*>(out.word), &payload);
    return Err(std::move(payload));
  }
  if constexpr (std::is_void_v<R>) {
    return {};
  } else if constexpr (detail::in_register<R>) {
    return detail::from_register<R>(out.word);
  } else if constexpr (detail::in_word<R>) {
    struct Bytes {
      unsigned char b[sizeof(R)];
    } bytes;
    std::memcpy(&bytes, &out.word, sizeof(R));
    return std::bit_cast<R>(bytes);
  } else {
    return std::move(*value);
  }
}

} // namespace tavo::panic

namespace tavo::inline TAVO_ABI::panicking {

// ---- for compiled code ---------------------------------------------------------------------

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

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The entry points that start and catch an unwind.
/// @{

extern "C" {
/// Starts the unwind with `payload`; every panic passes through here. When the unwinder cannot
/// start, the process ends with "fatal runtime error: failed to initiate panic, error {code}".
[[noreturn]] TAVO_API void tavo_panic(tavo::panic::BoxMeUp* payload);
}

/// The catching frame: calls `call(data)` and returns, in two registers, what `call` left in
/// %rax and 0 when it returned, or the exception object that reached it and 1. `call` returns
/// nothing or a value that the psABI returns in %rax alone.
extern "C" TAVO_API tavo::panic::detail::TryOutcome __tavo_try(void* data,
                                                               tavo::panic::detail::TryCall call);

/// @}
