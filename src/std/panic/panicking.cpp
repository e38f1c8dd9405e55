// Where every panic goes: the payload providers, counting the panic, running the hook under the
// hook lock, refusing nested panics, and starting the unwind.
#include <cstdlib>
#include <optional>

#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>
#include <tavo/rt.hpp>
#include <tavo/string.hpp>

#include "std/panic/hook.hpp"
#include "std/panic/report.hpp"
#include "unwind/exception.hpp"
#include "unwind/short_backtrace.hpp"

namespace tavo::inline TAVO_ABI::panic::detail {

namespace {

// A formatted message, rendered the first time somebody asks for it and only then.
class FormatPayload final : public BoxMeUp {
 public:
  explicit FormatPayload(const fmt::Arguments& inner) noexcept : inner_(&inner) {}
  Box<Any> take_box() override {
    fill();
    return make_payload(std::exchange(string_->value, String()));
  }
  const Any& get() override {
    fill();
    return *string_;
  }

 private:
  void fill() {
    if (string_) return;
    String s;
    StringWriter w(s);
    (void)fmt::write(w, *inner_); // a formatting error leaves what was written
    string_.emplace(std::move(s));
  }
  const fmt::Arguments* inner_;
  std::optional<AnyValue<String>> string_;
};

// A template without arguments and with at most one piece: its text, never formatted.
class StaticStrPayload final : public BoxMeUp {
 public:
  explicit StaticStrPayload(Str s) noexcept : payload_(s) {}
  Box<Any> take_box() override { return Box<Any>(Box<StrPayload>::make(payload_.text)); }
  const Any& get() override { return payload_; }

 private:
  StrPayload payload_;
};

// The payload of begin_panic: given out once; a second request means the runtime is broken.
class OncePayload final : public BoxMeUp {
 public:
  explicit OncePayload(Str s) noexcept : inner_(std::in_place, s) {}
  Box<Any> take_box() override {
    if (!inner_) std::abort();
    Box<Any> b(Box<StrPayload>::make(inner_->text));
    inner_.reset();
    return b;
  }
  const Any& get() override {
    if (!inner_) std::abort();
    return *inner_;
  }

 private:
  std::optional<StrPayload> inner_;
};

// A payload that is already boxed, rethrown as it is.
class RewrapBox final : public BoxMeUp {
 public:
  explicit RewrapBox(Box<Any> b) noexcept : box_(std::move(b)) {}
  Box<Any> take_box() override { return std::exchange(box_, Box<Any>(Box<NoPayload>::make())); }
  const Any& get() override { return *box_; }

 private:
  Box<Any> box_;
};

[[noreturn]] TAVO_COLD void start_failed(std::uint32_t code) {
  rt::rtabort("failed to initiate panic, error {}"_f, code);
}

// Inlined into its callers, as is begin_unwind and the raise itself: every frame between the
// panic and the raise is unwound twice (search, then clean-up), so the fewer the faster.
[[noreturn]] [[gnu::always_inline]] TAVO_MACHINERY inline void
panic_with_hook(BoxMeUp& payload, const fmt::Arguments* message, const Location& location) {
  const usize panics = panicking::panic_count::increase();
  if (panics > 2) {
    // The hook of a panic during a panic panicked: no hook again.
    write_stderr("thread panicked while processing panic. aborting.\n");
    __builtin_trap();
  }
  PanicInfo info(message, location);
  info.set_payload(payload.get());
  run_hook(info);
  if (panics > 1) {
    // A panic while unwinding (a destructor panicked): there is no sound way to continue.
    write_stderr("thread panicked while panicking. aborting.\n");
    __builtin_trap();
  }
  // What tavo_panic does, without its frame or __tavo_start_panic's.
  start_failed(unwind::start_panic(&payload));
}

// Tagged machinery (tavo/config.hpp), like everything between a panic and the end marker:
// an unoptimised build keeps it as a frame of its own.
[[noreturn]] [[gnu::always_inline]] TAVO_MACHINERY inline void begin_unwind(const PanicInfo& info) {
  const fmt::Arguments* msg = info.message();
  if (msg == nullptr) panicking::panic(panic_messages::OPTION_UNWRAP_NONE, TAVO_HERE());
  const Location& loc = info.location();
  unwind::end_short_backtrace([&] {
    if (auto s = msg->as_str()) {
      StaticStrPayload p(*s);
      panic_with_hook(p, msg, loc);
    }
    FormatPayload p(*msg);
    panic_with_hook(p, msg, loc);
  });
  __builtin_unreachable();
}

} // namespace
} // namespace tavo::panic::detail

using namespace tavo;

extern "C" void tavo_begin_unwind(const PanicInfo* info) {
  panic::detail::begin_unwind(*info);
}

extern "C" void tavo_panic(panic::BoxMeUp* payload) {
  panic::detail::start_failed(__tavo_start_panic(payload));
}

namespace tavo::inline TAVO_ABI::panicking {

void begin_panic_at(Str msg, const Location& loc) {
  unwind::end_short_backtrace([&] {
    panic::detail::OncePayload p(msg);
    panic::detail::panic_with_hook(p, nullptr, loc);
  });
  __builtin_unreachable();
}

void begin_panic_fmt(const fmt::Arguments& msg, const Location& loc) {
  PanicInfo info(&msg, loc);
  tavo_begin_unwind(&info);
}

} // namespace tavo::panicking

namespace tavo::inline TAVO_ABI::panic {

void resume_unwind(Box<Any> payload) {
  panicking::panic_count::increase();
  detail::RewrapBox p(std::move(payload));
  tavo_panic(&p);
}

} // namespace tavo::panic
