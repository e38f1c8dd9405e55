// The standard streams seen from outside: each mode prints (or reads) in one pattern, and the
// test runs it, often under strace, to check the system calls, the exit-time flush and the
// failure reports. The program does not enter through the runtime's start routine; the modes
// ending in "_queue" drain the exit queue at the end of main as the runtime's cleanup does.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

#include <tavo/io.hpp>
#include <tavo/panic_count.hpp>

#include "std/rt/at_exit.hpp"

using namespace tavo::literals;

namespace {

namespace io = tavo::io;

// A Display operation that prints to standard output itself.
struct Noisy {
  tavo::fmt::Result fmt_display(tavo::fmt::Formatter& f) const {
    tavo::print("inner"_f);
    return f.write_str("outer");
  }
};

// Everything written through any copy goes to one shared text; copies made by clone_box share
// it. (Counts flushes, to show set_print flushes the sink it hands back.)
struct Shared {
  std::string text;
  int flushes = 0;
};
class Capture final : public io::LocalOutput {
 public:
  explicit Capture(Shared* s) : s_(s) {}
  io::Result<tavo::usize> write(std::span<const std::uint8_t> buf) override {
    s_->text.append(reinterpret_cast<const char*>(buf.data()), buf.size());
    return buf.size();
  }
  io::Result<void> flush() override {
    ++s_->flushes;
    return {};
  }
  tavo::Box<io::LocalOutput> clone_box() const override { return tavo::Box<Capture>::make(s_); }

 private:
  Shared* s_;
};

// A sink that prints while it writes: the inner print must reach the real standard output.
class Echoing final : public io::LocalOutput {
 public:
  explicit Echoing(Shared* s) : s_(s) {}
  io::Result<tavo::usize> write(std::span<const std::uint8_t> buf) override {
    s_->text.append(reinterpret_cast<const char*>(buf.data()), buf.size());
    tavo::print("echo: {}\n"_f, buf.size());
    return buf.size();
  }
  io::Result<void> flush() override { return {}; }
  tavo::Box<io::LocalOutput> clone_box() const override { return tavo::Box<Echoing>::make(s_); }

 private:
  Shared* s_;
};

io::OutputSink capture(Shared* s) {
  return tavo::Box<io::LocalOutput>(tavo::Box<Capture>::make(s));
}

// Raw writes for reports that must not go through the streams under test.
void say(const std::string& s) {
  (void)!::write(2, s.data(), s.size());
}

std::string read_line_report(const io::Stdin& in) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    tavo::String line("kept:");
    auto r = in.read_line(line);
    if (r.is_ok())
      out += std::to_string(r.value()) + "[" + std::string(line.view()) + "]";
    else
      out += "err " + std::string(tavo::format("{:?}"_f, r.error().kind()).view()) + "[" +
             std::string(line.view()) + "]";
    out += ";";
  }
  return out;
}

io::StdoutLock* LEAKED = nullptr;

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "three_lines") {
    tavo::print("a\nb\nc\n"_f);
  } else if (mode == "split" || mode == "split_queue") {
    tavo::print("a"_f);
    tavo::print("b\nc"_f);
    if (mode == "split_queue") tavo::rt::run_exit_queue();
  } else if (mode == "split_exit") {
    tavo::print("a"_f);
    tavo::print("b\nc"_f);
    std::exit(0);
  } else if (mode == "partial") {
    tavo::print("abc"_f);
    say("|");
    tavo::print("def\n"_f);
    say("|");
    tavo::print("ghi"_f);
    say("|");
  } else if (mode == "pieces") {
    int one = 1, two = 2, three = 3;
    tavo::println("{} and {} and {}"_f, one, two, three);
    tavo::eprintln("{} and {} and {}"_f, one, two, three);
  } else if (mode == "stderr_first") {
    tavo::print("buffered"_f);
    tavo::eprint("err\n"_f);
  } else if (mode == "write_fails") {
    // Standard output is /dev/full, or a pipe whose reader is gone (SIGPIPE ignored, as the
    // runtime's start routine does).
    std::signal(SIGPIPE, SIG_IGN);
    tavo::println("x"_f);
    say("not reached\n");
  } else if (mode == "closed_stdout") {
    ::close(1);
    tavo::println("into the void {}"_f, 1);
    auto out = io::std_out();
    (void)io::write_to(out, "{}"_f, "more");
    say(out.flush().is_ok() ? "flushed\n" : "flush failed\n");
  } else if (mode == "closed_stdin") {
    ::close(0);
    say(read_line_report(io::std_in()) + "\n");
  } else if (mode == "read_lines") {
    say(read_line_report(io::std_in()) + "\n");
  } else if (mode == "nested") {
    Noisy n;
    tavo::println("{}"_f, n);
  } else if (mode == "nested_stderr") {
    // Standard error's cell catches the same nesting.
    struct NoisyErr {
      tavo::fmt::Result fmt_display(tavo::fmt::Formatter& f) const {
        tavo::eprint("inner"_f);
        return f.write_str("outer");
      }
    } n;
    tavo::eprintln("{}"_f, n);
  } else if (mode == "lock_reentrant") {
    // A thread holding the lock may print: the lock is reentrant.
    auto out = io::std_out();
    auto lock = out.lock();
    (void)io::write_to(lock, "held "_f);
    tavo::println("and printed"_f);
  } else if (mode == "leak_same_thread" || mode == "leak_same_thread_queue") {
    LEAKED = new io::StdoutLock(io::std_out().lock());
    tavo::print("partial"_f);
    if (mode == "leak_same_thread_queue") tavo::rt::run_exit_queue();
  } else if (mode == "leak_other_thread" || mode == "leak_other_thread_queue") {
    tavo::print("lost"_f);
    std::thread([] { LEAKED = new io::StdoutLock(io::std_out().lock()); }).join();
    say("leaked\n");
    if (mode == "leak_other_thread_queue") tavo::rt::run_exit_queue();
  } else if (mode == "late_stdout") {
    // Standard output first used after the exit queue has closed gets no buffer: nothing would
    // flush it. _exit skips every exit handler.
    tavo::rt::run_exit_queue();
    tavo::print("late"_f);
    say("|");
    ::_exit(0);
  } else if (mode == "after_shutdown") {
    tavo::print("early "_f);
    tavo::rt::run_exit_queue();
    tavo::print("late"_f);
    say("|");
    ::_exit(0);
  } else if (mode == "tls_queue") {
    // glibc runs the main thread's thread-local destructors inside exit, after the runtime's
    // cleanup: what they print must still come out.
    struct Late {
      ~Late() { tavo::print("from a thread-local destructor"_f); }
    };
    static thread_local Late late;
    (void)&late;
    tavo::print("main "_f);
    tavo::rt::run_exit_queue();
  } else if (mode == "capture") {
    Shared a, b;
    // Nobody has captured yet: clearing is a no-op that hands back nothing.
    say(io::set_print(std::nullopt) ? "prev\n" : "none\n");
    say(io::clone_io().first ? "clone\n" : "no clone\n");
    (void)io::set_print(capture(&a));
    tavo::print("to the sink {}\n"_f, 1);
    std::thread other([&] {
      tavo::print("other thread\n"_f);
      (void)io::set_print(capture(&b));
      tavo::print("other sink\n"_f);
      (void)io::set_print(std::nullopt);
    });
    other.join();
    tavo::print("to the sink {}"_f, 2);
    // Copies for a new thread write to the same sink.
    auto [out, err] = io::clone_io();
    say(err ? "err clone\n" : "no err clone\n");
    std::thread child([o = std::move(out)]() mutable {
      (void)io::set_print(std::move(o));
      tavo::print(" from the child"_f);
    });
    child.join();
    auto prev = io::set_print(std::nullopt);
    tavo::print("after\n"_f);
    say("sink a: [" + a.text + "] flushes " + std::to_string(a.flushes) + "\n");
    say("sink b: [" + b.text + "]\n");
    say(prev ? "returned\n" : "lost\n");
  } else if (mode == "capture_stderr") {
    Shared a;
    (void)io::set_panic(capture(&a));
    tavo::eprint("to the panic sink\n"_f);
    tavo::print("to stdout\n"_f);
    (void)io::set_panic(std::nullopt);
    tavo::eprint("to stderr\n"_f);
    say("sink: [" + a.text + "]\n");
  } else if (mode == "capture_echo") {
    Shared a;
    (void)io::set_print(tavo::Box<io::LocalOutput>(tavo::Box<Echoing>::make(&a)));
    tavo::print("captured"_f);
    tavo::print("again"_f);
    (void)io::set_print(std::nullopt);
    say("sink: [" + a.text + "]\n");
  } else if (mode == "stdin_poisoned") {
    // A lock dropped while the thread counts as panicking poisons the mutex; reading goes on.
    {
      auto l = io::std_in().lock();
      tavo::panicking::panic_count::increase();
    }
    tavo::panicking::panic_count::decrease();
    say(read_line_report(io::std_in()) + "\n");
  } else if (mode == "exit_queue") {
    // Each pass runs what the previous one registered; the tenth closes the queue.
    static int depth = 0;
    struct Chain {
      static void step() {
        ++depth;
        say("pass " + std::to_string(depth) + "\n");
        if (!tavo::rt::at_exit([] { step(); }))
          say("refused after pass " + std::to_string(depth) + "\n");
      }
    };
    (void)tavo::rt::at_exit([] { say("first\n"); });
    (void)tavo::rt::at_exit([] { Chain::step(); });
    (void)tavo::rt::at_exit([] { say("second\n"); });
    tavo::rt::run_exit_queue();
    struct Noted {
      bool live = true;
      Noted() = default;
      Noted(Noted&& o) noexcept : live(std::exchange(o.live, false)) {}
      ~Noted() noexcept(false) {
        if (live) say("destroyed unrun\n");
      }
      void operator()() { say("ran\n"); }
    };
    say(tavo::rt::at_exit(Noted()) ? "accepted\n" : "refused\n");
    say("again\n");
    tavo::rt::run_exit_queue();
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  return 0;
}
