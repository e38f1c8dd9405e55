// Started through the runtime, this behaves in the way that argv[1] names: panics caught and
// uncaught, hooks, nested panics, foreign exceptions, stack overflows and other faults, the
// standard descriptors and SIGPIPE. Where a report names a location, the program prints that
// location on stdout first (flushed), so the test can compare the report exactly.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tavo/io.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/process.hpp>
#include <tavo/rt.hpp>
#include <tavo/thread.hpp>

#include "std/rt/at_exit.hpp"
#include "std/rt/thread_setup.hpp"

using namespace tavo::literals;

namespace {

const char* MODE = "";

void say(const char* s) {
  std::fputs(s, stdout);
  std::fflush(stdout);
}

// Prints the location of the next line's TAVO_PANIC: file:line: (the column is the macro's).
#define SAY_NEXT_LINE() std::printf("%s:%d:", __FILE__, __LINE__ + 1), std::fflush(stdout)

struct PanicsWhenDropped {
  ~PanicsWhenDropped() noexcept(false) { TAVO_PANIC("in drop"); }
};

volatile int RECURSION_LIMIT = 1 << 30; // never reached: the stack ends first

int recurse(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  if (n == RECURSION_LIMIT) return 0;
  return recurse(n + 1) + pad[0];
}

void* overflow_thread(void*) {
  tavo::rt::detail::ThreadSetup setup(nullptr);
  recurse(0);
  return nullptr;
}

void* panic_unnamed(void*) {
  auto r = tavo::panic::catch_unwind([] { TAVO_PANIC("unnamed"); });
  say(r.is_err() ? "caught\n" : "not caught\n");
  return nullptr;
}

// A thread the library did not start, registered with a named handle afterwards.
void* panic_registered(void*) {
  tavo::thread::thread_info::set(std::nullopt, tavo::thread::Thread(tavo::Str("registered")));
  auto r = tavo::panic::catch_unwind([] { TAVO_PANIC("after registering"); });
  say(r.is_err() ? "caught\n" : "not caught\n");
  return nullptr;
}

void* panic_uncatchable(void*) {
  TAVO_PANIC("nobody catches");
}

void* ALTSTACK_ADDR = nullptr;
void check_main_altstack_mapped() {
  // Runs at exit on the thread that called process::exit: main's stack must still be mapped.
  if (msync(ALTSTACK_ADDR, 4096, MS_ASYNC) != 0) _exit(8);
}
void* exit_from_thread(void*) {
  std::atexit(check_main_altstack_mapped);
  tavo::process::exit(7);
}

// The fault itself is the point: the undefined-behaviour checker must not report it first.
__attribute__((no_sanitize("undefined"))) void store_through_null() {
  volatile int* p = nullptr;
  *p = 1;
}

tavo::Vec<tavo::u8> CAPTURED_TEXT;

void raw_say(const char* s) {
  (void)!write(1, s, std::strlen(s));
}

void chain(int pass) {
  const bool queued = tavo::rt::at_exit([pass] {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%d ", pass);
    raw_say(buf);
    chain(pass + 1);
  });
  if (!queued) raw_say("refused\n");
}

void join(void* (*f)(void*)) {
  pthread_t t;
  if (pthread_create(&t, nullptr, f, nullptr) != 0) std::abort();
  pthread_join(t, nullptr);
}

int app_main() {
  const auto is = [](const char* m) { return std::strcmp(MODE, m) == 0; };
  if (is("return") || is("drain_twice")) return 42;
  if (is("main")) {
    SAY_NEXT_LINE();
    TAVO_PANIC("boom {}", 1);
  }
  if (is("twice")) {
    auto r = tavo::panic::catch_unwind([] {
      SAY_NEXT_LINE();
      TAVO_PANIC("first");
    });
    say(r.is_err() ? "|" : "not caught|");
    SAY_NEXT_LINE();
    TAVO_PANIC("second");
  }
  if (is("caught")) {
    tavo::panic::set_hook([](const tavo::PanicInfo&) {});
    auto r = tavo::panic::catch_unwind([]() -> int { TAVO_PANIC("value {}", 5); });
    const tavo::String* s = tavo::downcast_ref<tavo::String>(*r.error());
    std::printf("%.*s\n", s ? static_cast<int>(s->len()) : 0, s ? s->as_str().data() : "");
    // Refused while panicking: allowed again once the panic was caught.
    tavo::panic::set_hook([](const tavo::PanicInfo&) {});
    return 0;
  }
  if (is("resume")) {
    auto r = tavo::panic::catch_unwind(
        [] { tavo::panic::resume_unwind(tavo::make_payload(std::int64_t{42})); });
    std::printf("caught %lld\n",
                static_cast<long long>(*tavo::downcast_ref<std::int64_t>(*r.error())));
    return 0;
  }
  if (is("dtor")) {
    PanicsWhenDropped d;
    SAY_NEXT_LINE();
    TAVO_PANIC("outer");
  }
  if (is("hook")) {
    tavo::panic::set_hook([](const tavo::PanicInfo& info) {
      const tavo::String* s = tavo::downcast_ref<tavo::String>(info.payload());
      std::fprintf(stderr, "custom hook: %.*s at line %u\n", s ? static_cast<int>(s->len()) : 0,
                   s ? s->as_str().data() : "", info.location().line());
    });
    TAVO_PANIC("hooked {}", 3);
  }
  if (is("take_twice")) {
    tavo::panic::set_hook([](const tavo::PanicInfo&) { std::fputs("custom\n", stderr); });
    tavo::panic::PanicHook first = tavo::panic::take_hook();
    tavo::panic::PanicHook second = tavo::panic::take_hook();
    tavo::panic::set_hook(std::move(second));
    SAY_NEXT_LINE();
    TAVO_PANIC("default again");
  }
  if (is("set_in_hook")) {
    tavo::panic::set_hook([](const tavo::PanicInfo&) {
      std::fputs("hook\n", stderr);
      tavo::panic::set_hook([](const tavo::PanicInfo&) {});
    });
    TAVO_PANIC("first");
  }
  if (is("foreign")) {
    auto r = tavo::panic::catch_unwind([] { throw std::runtime_error("c++"); });
    return r.is_err() ? 3 : 4;
  }
  if (is("swallow")) {
    try {
      SAY_NEXT_LINE();
      TAVO_PANIC("swallowed");
    } catch (...) {
    }
    return 5;
  }
  if (is("box_any")) {
    const tavo::AnyValue<int> payload(7);
    const tavo::Location here = TAVO_HERE();
    tavo::PanicInfo info(nullptr, here);
    info.set_payload(payload);
    std::printf("%.*s:%u:%u", static_cast<int>(here.file().len()), here.file().data(), here.line(),
                here.column());
    std::fflush(stdout);
    tavo::panic::default_hook(info);
    return 0;
  }
  if (is("unnamed")) {
    tavo::panic::set_hook([](const tavo::PanicInfo& info) { tavo::panic::default_hook(info); });
    join(panic_unnamed);
    return 0;
  }
  if (is("registered")) {
    join(panic_registered);
    return 0;
  }
  if (is("main_name") || is("current_before_start")) {
    const auto name = tavo::thread::current().name();
    say(name ? std::string(name->data(), name->len()).append("\n").c_str() : "none\n");
    TAVO_PANIC("named?");
  }
  if (is("no_catch")) {
    join(panic_uncatchable);
    return 6;
  }
  if (is("overflow_main")) return recurse(0);
  if (is("overflow_thread")) {
    join(overflow_thread);
    return 6;
  }
  if (is("null")) {
    store_through_null();
    return 6;
  }
  if (is("raise_segv")) {
    raise(SIGSEGV);
    say("survived\n");
    return 6;
  }
  if (is("closed_fds")) {
    // stdout is /dev/null now: the verdict is the exit code.
    for (int fd = 0; fd <= 2; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags == -1) return 10 + fd;
      if (flags & FD_CLOEXEC) return 20 + fd;
    }
    const int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return next > 2 ? 0 : 30;
  }
  if (is("broken_pipe")) {
    int p[2];
    if (pipe(p) != 0) return 6;
    close(p[0]);
    tavo::io::FileDesc w(p[1]);
    const std::uint8_t byte = 'x';
    auto r = w.write(std::span<const std::uint8_t>(&byte, 1));
    say(r.is_err() && r.error().kind() == tavo::io::ErrorKind::BrokenPipe ? "BrokenPipe\n"
                                                                          : "other\n");
    return 0;
  }
  if (is("exit_from_thread")) {
    stack_t ss;
    sigaltstack(nullptr, &ss);
    if (ss.ss_flags & SS_DISABLE) return 9;
    ALTSTACK_ADDR = ss.ss_sp;
    join(exit_from_thread);
    return 6;
  }
  if (is("exit_code")) {
    // Buffered (no newline yet): only the cleanup's flush writes it.
    tavo::print("flushed by exit"_f);
    tavo::process::exit(3);
  }
  if (is("abort")) {
    tavo::print("lost by abort"_f);
    tavo::process::abort();
  }
  if (is("exit_queue")) {
    // Each callable registers the next: one runs per pass, and the tenth pass closes the queue.
    chain(1);
    return 0;
  }
  if (is("captured_report")) {
    struct Collect final : tavo::io::LocalOutput {
      tavo::io::Result<tavo::usize> write(std::span<const tavo::u8> b) override {
        CAPTURED_TEXT.extend_from_slice(b);
        return b.size();
      }
      tavo::io::Result<void> flush() override { return {}; }
      tavo::Box<tavo::io::LocalOutput> clone_box() const override {
        return tavo::Box<Collect>::make();
      }
    };
    (void)tavo::io::set_panic(tavo::Box<tavo::io::LocalOutput>(tavo::Box<Collect>::make()));
    auto r = tavo::panic::catch_unwind([] { TAVO_PANIC("into the sink"); });
    (void)tavo::io::set_panic(std::nullopt);
    const auto text = CAPTURED_TEXT.as_slice();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return r.is_err() ? 0 : 6;
  }
  return 2;
}

void own_handler(int) {
}

} // namespace

int main(int argc, char** argv) {
  MODE = argc > 1 ? argv[1] : "";
  if (std::strcmp(MODE, "own_handlers") == 0) {
    // Handlers installed before the runtime starts stay; with both taken, no alternate stack.
    signal(SIGSEGV, own_handler);
    signal(SIGBUS, own_handler);
    const int code = tavo::rt::lang_start(
        [] {
          struct sigaction a;
          sigaction(SIGSEGV, nullptr, &a);
          if (a.sa_handler != own_handler) return 11;
          sigaction(SIGBUS, nullptr, &a);
          if (a.sa_handler != own_handler) return 12;
          stack_t ss;
          sigaltstack(nullptr, &ss);
          return (ss.ss_flags & SS_DISABLE) ? 0 : 13;
        },
        argc, argv);
    return code;
  }
  // An unnamed handle made before the runtime starts stays the main thread's handle.
  if (std::strcmp(MODE, "current_before_start") == 0) (void)tavo::thread::current();
  const int code = tavo::rt::lang_start(app_main, argc, argv);
  // The queue was drained by the cleanup: a second drain is a broken runtime.
  if (std::strcmp(MODE, "drain_twice") == 0) tavo::rt::run_exit_queue();
  return code;
}
