// Starting threads: outcomes reaching join (values, panic payloads), names as the system shows
// them in /proc, capture sinks inherited, stack sizes, sleep under signals and without a system
// call, and the overflow report of a spawned thread; process-wide behaviour in child programs.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <tavo/io/stdio.hpp>
#include <tavo/panic/runtime.hpp>
#include <tavo/thread/spawn.hpp>
#include <tavo/time.hpp>

#include "std/blocking_support.hpp"
#include "std/io/io_support.hpp"
#include "std/process_support.hpp"

namespace tavo::thread {
namespace {

using io::test::debug;

// The payload type follows the way of panicking: a formatted message arrives as an owned String, a
// literal given to begin_panic as a Str. A downcast to the other type would give null.
TEST(Spawn, JoinGivesTheValueOrThePanicPayload) {
  EXPECT_EQ(spawn([] { return 42; }).join().unwrap(), 42);
  int seen = 0;
  spawn([&] { seen = 7; }).join().unwrap();
  EXPECT_EQ(seen, 7);

  auto formatted = spawn([]() -> int { TAVO_PANIC("boom {}", 3); }).join();
  ASSERT_TRUE(formatted.is_err());
  const String* text = downcast_ref<String>(*formatted.error());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->as_str(), Str("boom 3"));

  auto fixed = spawn([] { panicking::begin_panic("static text"); }).join();
  ASSERT_TRUE(fixed.is_err());
  const Str* s = downcast_ref<Str>(*fixed.error());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*s, Str("static text"));
}

// join() on a named handle joins and empties it; a second join panics at the caller's line.
TEST(Spawn, JoinOnANamedHandleEmptiesIt) {
  auto h = spawn([] { return String("named"); });
  const String name_before = String(h.thread().name().value_or(Str("none")));
  auto r = h.join();
  EXPECT_EQ(r.unwrap().as_str(), Str("named"));
  EXPECT_TRUE(h.is_finished());
  EXPECT_EQ(Str(h.thread().name().value_or(Str("none"))), name_before.as_str());
  u32 line = 0;
  Str file;
  panic::set_hook([&](const PanicInfo& info) {
    line = info.location().line();
    file = info.location().file();
  });
  const u32 expected = __LINE__ + 1;
  auto again = panic::catch_unwind([&] { (void)h.join(); });
  (void)panic::take_hook();
  ASSERT_TRUE(again.is_err());
  const String* text = downcast_ref<String>(*again.error());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->as_str(), Str("called `join()` on a thread handle that was already joined"));
  EXPECT_EQ(line, expected);
  EXPECT_EQ(file, Str(__FILE__));
  // A moved-from handle is empty as well; moving a joined one keeps it empty.
  auto first = spawn([] { return 1; });
  auto second = std::move(first);
  EXPECT_EQ(second.join().unwrap(), 1);
  auto third = std::move(second);
  EXPECT_TRUE(third.is_finished());
  panic::set_hook([](const PanicInfo&) {});
  // NOLINTNEXTLINE(bugprone-use-after-move): joining a moved-from handle is what this checks
  EXPECT_TRUE(panic::catch_unwind([&] { (void)first.join(); }).is_err());
  EXPECT_TRUE(panic::catch_unwind([&] { (void)third.join(); }).is_err());
  (void)panic::take_hook();
}

// The thread writes to a local of this test, so the loop below must see the flag before the test
// returns and the local goes away.
TEST(Spawn, DroppedHandleDetachesAndTheThreadStillFinishes) {
  std::atomic<bool> done{false};
  {
    auto h = Builder().spawn([&] { done.store(true); });
    ASSERT_TRUE(h.is_ok());
  }
  while (!done.load()) yield_now();
}

// The path goes through the caller's own thread id because /proc/self/comm would show the name of
// the main thread. getline drops the newline at the end.
std::string comm_of_self() {
  std::ifstream f("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
  std::string line;
  std::getline(f, line);
  return line;
}

TEST(Spawn, NamesAsTheSystemShowsThem) {
  struct Case {
    const char* name;
    const char* comm; // what the kernel keeps: at most 15 bytes, whole characters
  } cases[] = {
      {"worker", "worker"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"a-much-longer-thread-name", "a-much-longer-t"},
      // 'é' is two bytes at offsets 14-15: the cut falls before it.
      {"fourteen_bytes\xC3\xA9tail", "fourteen_bytes"},
  };
  for (const Case& c : cases) {
    // The thread returns its names as std::string copies, so nothing refers to its data after it
    // has ended.
    auto h = Builder().name(String(Str(c.name))).spawn([] {
      return std::make_pair(comm_of_self(), std::string(current().name()->view()));
    });
    ASSERT_TRUE(h.is_ok());
    // The handle is asked before join, which consumes it. It keeps the full name even where the
    // kernel's copy is cut.
    EXPECT_EQ(std::string(h->thread().name()->view()), c.name);
    auto [comm, own] = std::move(*h).join().unwrap();
    EXPECT_EQ(comm, c.comm);
    EXPECT_EQ(own, c.name);
  }
  // Unnamed: the handle has no name and the system name is left as inherited.
  auto h = Builder().spawn([] { return current().name().has_value(); });
  EXPECT_FALSE(h->thread().name().has_value());
  EXPECT_FALSE(std::move(*h).join().unwrap());
}

struct Shared {
  std::string text;
};
// A sink that appends to a Shared it does not own, so the Shared must outlive the sink and its
// clones. There is no lock: the text may be read only when no other thread can still be writing,
// here after join.
class Capture final : public io::LocalOutput {
 public:
  explicit Capture(Shared* s) : s_(s) {}
  io::Result<usize> write(std::span<const std::uint8_t> buf) override {
    s_->text.append(reinterpret_cast<const char*>(buf.data()), buf.size());
    return buf.size();
  }
  io::Result<void> flush() override { return {}; }
  // The clone writes to the same Shared, so output through either copy ends up in one text.
  Box<io::LocalOutput> clone_box() const override { return Box<Capture>::make(s_); }

 private:
  Shared* s_;
};

// The sinks are set before spawn, since the new thread takes over those of its parent. They are
// cleared before the test ends because they point to its locals.
TEST(Spawn, InheritsTheCaptureSinks) {
  Shared out, err;
  (void)io::set_print(io::OutputSink(Box<io::LocalOutput>(Box<Capture>::make(&out))));
  (void)io::set_panic(io::OutputSink(Box<io::LocalOutput>(Box<Capture>::make(&err))));
  auto r = spawn([] {
             tavo::println("from the thread {}"_f, 1);
             tavo::eprintln("to the error sink"_f);
             TAVO_PANIC("thread fails");
           }).join();
  (void)io::set_print(std::nullopt);
  (void)io::set_panic(std::nullopt);
  EXPECT_TRUE(r.is_err());
  EXPECT_EQ(out.text, "from the thread 1\n");
  // This is a search, not a comparison, because the panic report lands in the same text.
  EXPECT_NE(err.text.find("to the error sink\n"), std::string::npos);
  // The panic report of the spawned thread goes to the inherited error sink too.
  EXPECT_NE(err.text.find("panicked at 'thread fails'"), std::string::npos) << err.text;
}

TEST(Spawn, StackSizes) {
  // Runs on the spawned thread and asks for the stack it really got, which may be larger than
  // requested. The attributes filled in by pthread_getattr_np have to be destroyed afterwards.
  auto size_of_own_stack = [] {
    pthread_attr_t attr;
    size_t size = 0;
    EXPECT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
  };
  // Below the system's minimum: raised to it.
  auto tiny = Builder().stack_size(1).spawn(size_of_own_stack);
  ASSERT_TRUE(tiny.is_ok());
  EXPECT_GE(std::move(*tiny).join().unwrap(), static_cast<size_t>(PTHREAD_STACK_MIN));
  // The shift binds first, so this is 1048576 + 123 = 1048699 bytes, which is no multiple of a
  // page. The thread must get at least the 1048576.
  auto odd = Builder().stack_size(1 << 20 | 123).spawn(size_of_own_stack);
  ASSERT_TRUE(odd.is_ok());
  EXPECT_GE(std::move(*odd).join().unwrap(), size_t{1 << 20});

  // Sizes the page round-up would wrap are refused, and the routine is dropped unrun.
  for (usize size : {~usize(0), ~usize(0) - 1}) {
    // Stays false if the routine never runs. The reference to it is harmless here because a
    // refused spawn leaves no thread behind.
    bool ran = false;
    auto r = Builder().stack_size(size).spawn([&] { ran = true; });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput);
    EXPECT_FALSE(ran);
  }
  // Too large to map: the system's error.
  auto huge = Builder().stack_size(usize(1) << 60).spawn([] {});
  ASSERT_TRUE(huge.is_err());
  // An OS error code shows that the request got as far as the system, unlike the sizes above,
  // which fail as InvalidInput.
  EXPECT_TRUE(huge.error().raw_os_error().has_value());

  // Debug shows the size as requested, before any rounding.
  EXPECT_EQ(debug(Builder().name(String(Str("w"))).stack_size(9000)),
            "Builder { name: Some(\"w\"), stack_size: Some(9000) }");
  EXPECT_EQ(debug(Builder()), "Builder { name: None, stack_size: None }");
}

// At namespace scope because the handler is a lambda converted to a plain function pointer and so
// cannot capture.
std::atomic<int> SIGNALS{0};

TEST(Sleep, ASignalDoesNotCutItShort) {
  TAVO_SKIP_WITHOUT_SYSCALL_STATE();
  struct sigaction sa = {};
  sa.sa_handler = [](int) { SIGNALS.fetch_add(1); };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no SA_RESTART: nanosleep returns EINTR
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  const std::initializer_list<long> SLEEPS = {SYS_nanosleep, SYS_clock_nanosleep};
  // A round proves the point when the sleeper is seen inside the sleep call, is signalled there,
  // and is seen sleeping again after its handler ran: the rest of its time. A signal that comes
  // as the sleep ends proves nothing; then another round. Every round must sleep its full time.
  bool proven = false;
  for (int round = 1; !proven && !HasFailure(); ++round) {
    SCOPED_TRACE(round);
    time::Duration slept;
    tavo::test::ObservedThread t([&] {
      const time::Instant start = time::Instant::now();
      sleep(time::Duration::from_millis(200));
      slept = start.elapsed();
    });
    const int before = SIGNALS.load();
    if (t.wait_blocked_in(SLEEPS)) {
      pthread_kill(t.thread.native_handle(), SIGUSR1);
      while (SIGNALS.load() == before && !t.done.load()) yield_now();
      proven = SIGNALS.load() != before && t.wait_blocked_in(SLEEPS);
    }
    t.join();
    EXPECT_GE(slept.as_nanos(), 200'000'000u);
  }
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(proven);
}

TEST(Sleep, ZeroMakesNoSystemCall) {
  if (!tavo::test::strace_works()) GTEST_SKIP() << "strace cannot trace here";
  auto traced = [](const char* mode) {
    const std::string cmd = "strace -f -qq -e trace=nanosleep,clock_nanosleep " +
                            tavo::test::program_path("thread_probe") + " " + mode + " 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
  };
  const std::string control = traced("sleep_short");
  if (control.find("nanosleep") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here: " << control;
  EXPECT_EQ(traced("sleep_zero").find("nanosleep"), std::string::npos);
}

// The processors this thread may run on, as the C library counts them: sorted numbers.
std::vector<int> affinity_cpus() {
  cpu_set_t set;
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

// The count is the affinity mask, not the online processors: a process started on a subset of
// the processors (as taskset or a container starts it) sees that subset, here and in the threads
// it spawns. One processor of the mask is a subset on every machine.
TEST(Threads, ProcessorCountIsTheAffinityMask) {
  const std::vector<int> mine = affinity_cpus();
  ASSERT_FALSE(mine.empty());
  io::Result<usize> n = available_concurrency();
  ASSERT_TRUE(n.is_ok());
  EXPECT_EQ(*n, mine.size());
  EXPECT_LE(*n, static_cast<usize>(sysconf(_SC_NPROCESSORS_ONLN)));

  struct Case {
    std::vector<int> cpus;
    std::string out;
  };
  std::vector<Case> cases = {{{mine.front()}, "1 1\n"}, {{mine.back()}, "1 1\n"}};
  if (mine.size() >= 2) cases.push_back({{mine[0], mine[1]}, "2 2\n"});
  cases.push_back({{}, std::to_string(mine.size()) + " " + std::to_string(mine.size()) + "\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cpus));
    tavo::test::ChildOptions opt;
    opt.cpus = c.cpus;
    const tavo::test::Outcome o = tavo::test::run_program("thread_probe", {"concurrency"}, opt);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
  }
}

// The overflow aborts the whole process, so it happens in a child whose status and stderr are
// checked. A thread without a name is reported as '<unknown>'.
TEST(ThreadChild, OverflowOnASpawnedThreadIsReported) {
  struct Case {
    const char* mode;
    const char* report;
  } cases[] = {
      {"overflow", "thread '<unknown>' has overflowed its stack"},
      {"overflow_named", "thread 'deep' has overflowed its stack"},
  };
  for (const Case& c : cases) {
    const test::Outcome o =
        test::run_program("thread_probe", {c.mode}, {.env = test::without_sanitizer_segv()});
    EXPECT_TRUE(test::died_by_abort(o.status)) << c.mode << " status " << o.status;
    EXPECT_NE(o.err.find(c.report), std::string::npos) << c.mode << ": " << o.err;
  }
}

TEST(ThreadChild, DefaultStackSizeReadOnce) {
  struct Case {
    const char* value; // null: unset
    const char* out;
  } cases[] = {
      // Above the default rather than below it: the thread sanitizer raises a smaller request to
      // its own floor (its per-thread state plus 128 KiB), which would hide the value read.
      {"4194304", "4194304\n4194304\n"},
      {"abc", "2097152\n2097152\n"},
      {nullptr, "2097152\n2097152\n"},
  };
  for (const Case& c : cases) {
    test::ChildOptions opt;
    if (c.value) opt.env.push_back(std::string("TAVO_MIN_STACK=") + c.value);
    const test::Outcome o = test::run_program("thread_probe", {"min_stack"}, opt);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, c.out) << (c.value ? c.value : "unset");
  }
  // At the top of the word: saturated, then refused by spawn rather than wrapped.
  test::ChildOptions opt;
  opt.env.push_back("TAVO_MIN_STACK=18446744073709551615");
  const test::Outcome o = test::run_program("thread_probe", {"spawn_error"}, opt);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("InvalidInput"), std::string::npos) << o.out;
}

} // namespace
} // namespace tavo::thread
