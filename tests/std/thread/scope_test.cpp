// Scoped threads: borrowing from the caller, every thread joined before scope returns (also when
// a thread or the scope's routine panics, with the first panic carried on), early joins, nested
// spawns, and is_finished on scoped and unscoped handles.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <tavo/panic/runtime.hpp>
#include <tavo/string.hpp>
#include <tavo/thread/spawn.hpp>

namespace tavo::thread {
namespace {

// The report of every deliberate panic is silenced for the test's length.
struct QuietPanics : ::testing::Test {
  void SetUp() override {
    panic::set_hook([](const PanicInfo&) {});
  }
  void TearDown() override { (void)panic::take_hook(); }
};

std::string text_of(const Box<Any>& payload) {
  if (const auto* s = downcast_ref<Str>(*payload)) return std::string(s->view());
  if (const auto* s = downcast_ref<String>(*payload)) return std::string(s->as_str().view());
  return "<not text>";
}

template <class F>
void until(F cond) {
  while (!cond()) yield_now();
}

using ScopeTest = QuietPanics;

TEST_F(ScopeTest, ThreadsFillABorrowedVector) {
  std::vector<int> squares(16, -1);
  int base = 3; // borrowed by every thread
  const int returned = scope([&](Scope& s) {
    for (int i = 0; i < 16; ++i) (void)s.spawn([&squares, &base, i] { squares[i] = base + i * i; });
    return 7;
  });
  EXPECT_EQ(returned, 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(squares[i], base + i * i) << i;
}

TEST_F(ScopeTest, AThreadsPanicIsRaisedAfterTheOthersAreJoined) {
  std::atomic<bool> panicked{false};
  std::atomic<int> finished{0};
  auto r = panic::catch_unwind([&] {
    scope([&](Scope& s) {
      for (int i = 0; i < 3; ++i)
        (void)s.spawn([&] {
          until([&] { return panicked.load(); });
          finished.fetch_add(1);
        });
      (void)s.spawn([&] {
        panicked.store(true);
        panicking::begin_panic("worker failed");
      });
    });
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(text_of(r.error()), "worker failed");
  EXPECT_EQ(finished.load(), 3); // the others ran to their end before the panic went on
}

TEST_F(ScopeTest, TheRoutinesPanicWaitsForTheThreads) {
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};
  auto r = panic::catch_unwind([&] {
    scope([&](Scope& s) {
      (void)s.spawn([&] {
        until([&] { return go.load(); });
        done.store(true);
      });
      go.store(true);
      panicking::begin_panic("routine failed");
    });
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(text_of(r.error()), "routine failed");
  EXPECT_TRUE(done.load());
}

TEST_F(ScopeTest, TheFirstPanicIsTheOneCarriedOn) {
  auto r = panic::catch_unwind([&] {
    scope([&](Scope& s) {
      auto first = s.spawn([] { panicking::begin_panic("first"); });
      until([&] { return first.is_finished(); });
      auto second = s.spawn([] { panicking::begin_panic("second"); });
      until([&] { return second.is_finished(); });
      panicking::begin_panic("third");
    });
  });
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(text_of(r.error()), "first");
}

TEST_F(ScopeTest, EarlyJoinsTakeTheValueOrThePanic) {
  std::vector<int> seen;
  scope([&](Scope& s) {
    auto h = s.spawn([] { return String("value"); });
    EXPECT_EQ(std::move(h).join().unwrap().as_str(), Str("value"));
    auto failing = s.spawn([]() -> int { panicking::begin_panic("taken by join"); });
    auto r = std::move(failing).join();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(text_of(r.error()), "taken by join"); // and not raised again by the scope
    auto unit = s.spawn([&] { seen.push_back(1); });
    std::move(unit).join().unwrap();
    EXPECT_EQ(seen.size(), 1u);
  });
}

// join() on a named scoped handle: the outcome, then an empty handle whose thread() and
// is_finished() still answer; a second join panics.
TEST_F(ScopeTest, JoinOnANamedScopedHandle) {
  scope([&](Scope& s) {
    auto h = s.spawn([] { return 5; });
    EXPECT_EQ(h.join().unwrap(), 5);
    EXPECT_TRUE(h.is_finished());
    EXPECT_FALSE(h.thread().name().has_value());
    auto again = panic::catch_unwind([&] { (void)h.join(); });
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(text_of(again.error()), "called `join()` on a thread handle that was already joined");
    auto failing = s.spawn([]() -> int { panicking::begin_panic("named and taken"); });
    auto r = failing.join();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(text_of(r.error()), "named and taken"); // and not raised again by the scope
  });
}

TEST_F(ScopeTest, ScopedThreadsMayStartMore) {
  std::atomic<int> leaves{0};
  scope([&](Scope& s) {
    for (int i = 0; i < 3; ++i)
      (void)s.spawn([&] {
        for (int j = 0; j < 3; ++j) (void)s.spawn([&] { leaves.fetch_add(1); });
      });
  });
  EXPECT_EQ(leaves.load(), 9);
}

TEST_F(ScopeTest, ABuilderNamesAScopedThread) {
  std::string inside;
  scope([&](Scope& s) {
    auto h = Builder().name(String("scoped")).stack_size(256 * 1024).spawn_scoped(s, [&] {
      inside = std::string(current().name().value().view());
    });
    ASSERT_TRUE(h.is_ok());
    EXPECT_EQ(h->thread().name().value(), Str("scoped"));
  });
  EXPECT_EQ(inside, "scoped");
}

TEST_F(ScopeTest, IsFinishedOnScopedAndUnscopedHandles) {
  std::atomic<bool> go{false};
  auto free = spawn([&] {
    until([&] { return go.load(); });
    return 5;
  });
  scope([&](Scope& s) {
    auto scoped = s.spawn([&] { until([&] { return go.load(); }); });
    // Neither routine can end before go: both are unfinished, and asking does not block.
    EXPECT_FALSE(free.is_finished());
    EXPECT_FALSE(scoped.is_finished());
    go.store(true);
    until([&] { return free.is_finished() && scoped.is_finished(); });
    std::move(scoped).join().unwrap();
  });
  EXPECT_EQ(std::move(free).join().unwrap(), 5);
  // A panicked routine is finished too.
  auto failed = spawn([] { panicking::begin_panic("done badly"); });
  until([&] { return failed.is_finished(); });
  EXPECT_TRUE(std::move(failed).join().is_err());
}

} // namespace
} // namespace tavo::thread
