// tavo_eh_personality on real compiler-generated tables: frames compiled as C++ whose
// personality is renamed to a counting wrapper around it (tests/unwind/renamed), ordinary C++
// frames, the library's catching frame, foreign exceptions and forced unwinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <pthread.h>
#include <unwind.h>

#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>

#include "unwind/renamed/cleanup_frames.hpp"

// Drives panics, C++ exceptions and a thread exit through nested frames, then checks which
// clean-ups ran, in what order, and where the unwind stopped. The renamed frames log their
// clean-ups in a RenamedLog, and their personality calls pass through a counting wrapper before
// reaching tavo_eh_personality. Tests that read the shared counter set it to zero first, since
// earlier tests in the same process may have raised it. Tests that panic install a silent hook for
// their own duration.
extern "C" _Unwind_Reason_Code tavo_eh_personality(int, _Unwind_Action, std::uint64_t,
                                                   _Unwind_Exception*, _Unwind_Context*);

namespace {
int PERSONALITY_CALLS = 0;
} // namespace

extern "C" _Unwind_Reason_Code tavo_test_counting_personality(int version, _Unwind_Action actions,
                                                              std::uint64_t cls,
                                                              _Unwind_Exception* e,
                                                              _Unwind_Context* cx) {
  // Counted before forwarding, so search-phase and cleanup-phase calls both add one whatever the
  // real personality answers.
  ++PERSONALITY_CALLS;
  return tavo_eh_personality(version, actions, cls, e, cx);
}

namespace {

using tavo::panic::catch_unwind;

// A hook that prints nothing, for the duration of a test.
struct QuietHook {
  QuietHook() {
    tavo::panic::set_hook([](const tavo::PanicInfo&) {});
  }
  // Being a destructor, this also runs when a failed ASSERT returns from the test early.
  ~QuietHook() { (void)tavo::panic::take_hook(); }
};

void panic_now(void*) {
  TAVO_PANIC("inner {}", 7);
}

std::string payload_text(const tavo::Box<tavo::Any>& p) {
  // The payload may be an owned String or a Str, so both are tried; another type yields "?", which
  // fails the caller's comparison.
  if (const auto* s = tavo::downcast_ref<tavo::String>(*p)) return std::string(s->as_str().view());
  if (const auto* s = tavo::downcast_ref<tavo::Str>(*p)) return std::string(s->view());
  return "?";
}

TEST(Personality, RenamedFramesRunTheirCleanupsInnermostFirst) {
  QuietHook quiet;
  RenamedLog log{};
  PERSONALITY_CALLS = 0;
  auto r = catch_unwind([&] { renamed_nest(3, &log, panic_now, nullptr); });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(payload_text(r.error()), "inner 7");
  ASSERT_EQ(log.n, 3);
  EXPECT_EQ(log.ids[0], 1);
  EXPECT_EQ(log.ids[1], 2);
  EXPECT_EQ(log.ids[2], 3);
  EXPECT_EQ(log.returned, 0);
  // Both phases visit each of the three frames.
  EXPECT_GE(PERSONALITY_CALLS, 6);
  // Caught: the thread is not panicking any more, and the process-wide count is back too.
  EXPECT_FALSE(tavo::panicking::panicking());
  EXPECT_EQ(tavo::panicking::GLOBAL_PANIC_COUNT.load(), 0u);
}

TEST(Personality, OnlyLiveObjectsAreDestroyed) {
  QuietHook quiet;
  const struct {
    int fail_at;
    // Expected log order. For fail_at 3, object 11 has already logged itself at the end of its
    // scope before the panic; unwinding then adds 12 and 10.
    std::vector<int> destroyed;
  } cases[] = {{1, {10}}, {2, {11, 10}}, {3, {11, 12, 10}}}; // 11 ends with its scope
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_at);
    RenamedLog log{};
    auto r = catch_unwind([&] { renamed_two_scopes(&log, c.fail_at, panic_now, nullptr); });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(std::vector<int>(log.ids, log.ids + log.n), c.destroyed);
  }
}

TEST(Personality, NoPanicNoPersonality) {
  RenamedLog log{};
  PERSONALITY_CALLS = 0;
  auto r = catch_unwind([&] {
    renamed_nest(
        2, &log, [](void*) {}, nullptr);
    return 5;
  });
  ASSERT_TRUE(r.is_ok());
  EXPECT_EQ(r.value(), 5);
  EXPECT_EQ(log.n, 2);
  // Clean-ups are logged on normal exit too, so n is 2 either way; returned tells the two apart,
  // staying 0 when a panic leaves the frames.
  EXPECT_EQ(log.returned, 2);
  EXPECT_EQ(PERSONALITY_CALLS, 0);
}

struct CxxGuard {
  int* hits;
  bool* panicking_seen = nullptr;
  ~CxxGuard() noexcept(false) {
    ++*hits;
    // Sampled while the panic is still unwinding, before catch_unwind has caught it.
    if (panicking_seen) *panicking_seen = tavo::panicking::panicking();
  }
};

TEST(Personality, PanicPassesThroughCxxFramesRunningDestructors) {
  QuietHook quiet;
  int hits = 0;
  bool panicking_in_destructor = false;
  auto r = catch_unwind([&] {
    CxxGuard a{&hits, &panicking_in_destructor};
    // The inner lambda gives b its own scope: b is destroyed first, then a, each adding one to
    // hits.
    [&] {
      CxxGuard b{&hits};
      TAVO_PANIC("through C++");
    }();
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(hits, 2);
  EXPECT_TRUE(panicking_in_destructor);
  EXPECT_EQ(payload_text(r.error()), "through C++");
}

TEST(Personality, ForeignExceptionsRunTavoCleanupsToo) {
  RenamedLog log{};
  PERSONALITY_CALLS = 0;
  bool caught = false;
  try {
    renamed_nest(
        2, &log, [](void*) { throw std::runtime_error("c++"); }, nullptr);
  } catch (const std::runtime_error& e) {
    caught = std::string(e.what()) == "c++";
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(log.n, 2);
  // Two frames, each visited in both phases, give at least 2 * 2 = 4 calls.
  EXPECT_GE(PERSONALITY_CALLS, 4);
}

TEST(Personality, NestedCatchUnwindCatchesInnermost) {
  QuietHook quiet;
  int outer_after = 0;
  auto outer = catch_unwind([&] {
    auto inner = catch_unwind([] { TAVO_PANIC("first"); });
    EXPECT_TRUE(inner.is_err());
    EXPECT_EQ(payload_text(inner.error()), "first");
    ++outer_after;
    // Moves the payload out of inner, so its text has to be checked before this.
    tavo::panic::resume_unwind(std::move(inner).error());
  });
  EXPECT_EQ(outer_after, 1);
  ASSERT_TRUE(outer.is_err());
  EXPECT_EQ(payload_text(outer.error()), "first");
}

// pthread_exit unwinds with a forced unwind: clean-ups run, and a catching frame lets it pass
// (the thread ends; nothing after catch_unwind runs).
struct ForcedRun {
  RenamedLog log{};
  bool after_catch = false;
};

void* forced_thread(void* p) {
  auto* run = static_cast<ForcedRun*>(p);
  auto r = catch_unwind([&] {
    renamed_nest(
        2, &run->log, [](void*) { pthread_exit(nullptr); }, nullptr);
  });
  // Reached only if catch_unwind returns, so the flag stays false when the forced unwind passes
  // through.
  run->after_catch = true;
  (void)r;
  return nullptr;
}

TEST(Personality, ForcedUnwindPassesACatchingFrame) {
  ForcedRun run;
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, forced_thread, &run), 0);
  // run lives on this stack and the thread writes to it, so the join must come before the checks.
  ASSERT_EQ(pthread_join(t, nullptr), 0);
  EXPECT_EQ(run.log.n, 2);
  EXPECT_FALSE(run.after_catch);
}

} // namespace
