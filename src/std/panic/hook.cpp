// The panic hook: its storage under a reader-writer lock, set_hook/take_hook, and the default
// report "thread '{name}' panicked at '{message}', {location}" with the backtrace or the note.
#include <atomic>

#include <tavo/io/stdio.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>
#include <tavo/sync/rwlock.hpp>

#include "std/backtrace/env.hpp"
#include "std/panic/hook.hpp"
#include "std/panic/report.hpp"
#include "std/thread/current.hpp"

namespace tavo::inline TAVO_ABI::panic {

namespace {

sync::StaticRwLock HOOK_LOCK;
// Empty: the default hook.
PanicHook HOOK;
std::atomic<bool> FIRST_PANIC{true};

constexpr Str MODIFY_WHILE_PANICKING = "cannot modify the panic hook from a panicking thread";

void write_report(fmt::Write& out, const PanicInfo& info, backtrace::TavoBacktrace bt) {
  using namespace tavo::literals;
  Str message = "Box<Any>";
  if (const Str* s = downcast_ref<Str>(info.payload()))
    message = *s;
  else if (const String* s = downcast_ref<String>(info.payload()))
    message = s->as_str();
  // Only an existing handle: making one here could wait on a lock the panicking code holds.
  const std::optional<thread::Thread> current = thread::detail::existing_current();
  const std::optional<Str> name = current ? current->name() : std::nullopt;
  const Str thread = name ? *name : Str("<unnamed>");
  (void)fmt::write_to(out, "thread '{}' panicked at '{}', {}\n"_f, thread, message,
                      info.location());
  switch (bt.kind) {
  case backtrace::TavoBacktrace::Print:
    backtrace::detail::print_panic_backtrace(out, bt.format);
    break;
  case backtrace::TavoBacktrace::Disabled: break;
  case backtrace::TavoBacktrace::RuntimeDisabled:
    if (FIRST_PANIC.exchange(false))
      (void)out.write_str("note: run with `TAVO_BACKTRACE=1` environment variable to display a "
                          "backtrace\n");
    break;
  }
}

// The report into a capture sink: bytes through write_all, errors ignored.
class CaptureSink final : public fmt::Write {
 public:
  explicit CaptureSink(io::Write& w) noexcept : w_(&w) {}
  fmt::Result write_str(Str s) override {
    (void)w_->write_all(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.len()));
    return {};
  }

 private:
  io::Write* w_;
};

} // namespace

void default_hook(const PanicInfo& info) {
  // A second panic on this thread always shows where it came from.
  const backtrace::TavoBacktrace bt =
      panicking::panic_count::get() >= 2
          ? backtrace::TavoBacktrace{backtrace::TavoBacktrace::Print, backtrace::PrintFmt::Full}
          : backtrace::tavo_backtrace_env();
  // A thread whose panic output is captured reports there; the sink is put back afterwards
  // (whatever was installed meanwhile is dropped).
  io::OutputSink captured = io::set_panic(std::nullopt);
  if (captured) {
    CaptureSink out(**captured);
    write_report(out, info, bt);
    (void)io::set_panic(std::move(captured));
    return;
  }
  detail::StderrSink<1024> err;
  write_report(err, info, bt);
}

void set_hook(PanicHook hook) {
  if (panicking::panicking()) panicking::begin_panic(MODIFY_WHILE_PANICKING);
  PanicHook old;
  {
    auto guard = HOOK_LOCK.write();
    old = std::exchange(HOOK, std::move(hook));
  }
  // `old` is destroyed here, outside the lock: its destructor may do anything.
}

PanicHook take_hook() {
  if (panicking::panicking()) panicking::begin_panic(MODIFY_WHILE_PANICKING);
  PanicHook old;
  {
    auto guard = HOOK_LOCK.write();
    old = std::exchange(HOOK, PanicHook());
  }
  if (!old) return PanicHook([](const PanicInfo& info) { default_hook(info); });
  return old;
}

namespace detail {

void run_hook(const PanicInfo& info) {
  // Released on every path, including a panic unwinding out of a custom hook.
  auto guard = HOOK_LOCK.read();
  if (HOOK)
    HOOK(info);
  else
    default_hook(info);
}

} // namespace detail
} // namespace tavo::panic
