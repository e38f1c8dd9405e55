// Thread handles, ids, the current thread of foreign threads, the information record and parking.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tavo/ffi/c_str.hpp>
#include <tavo/string.hpp>
#include <tavo/thread.hpp>

namespace {

using namespace tavo::literals;
using tavo::thread::Thread;
namespace ti = tavo::thread::thread_info;

TEST(Thread, IdsAreUniqueAndCurrentIsStable) {
  std::mutex m;
  std::set<std::uint64_t> ids;
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&] {
      const Thread a = tavo::thread::current();
      const Thread b = tavo::thread::current();
      EXPECT_EQ(a.id(), b.id());
      EXPECT_FALSE(a.name().has_value()); // started outside the library: unnamed
      EXPECT_FALSE(a.cname().has_value());
      std::lock_guard<std::mutex> g(m);
      ids.insert(a.id().as_u64());
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ids.size(), 8u);
  EXPECT_EQ(ids.count(0), 0u);
  const Thread fresh(std::nullopt);
  EXPECT_GT(fresh.id().as_u64(), *ids.rbegin()); // never reused
}

TEST(Thread, NamesAndDebug) {
  const Thread t(tavo::Str("worker"));
  ASSERT_TRUE(t.name().has_value());
  EXPECT_EQ(*t.name(), tavo::Str("worker"));
  ASSERT_TRUE(t.cname().has_value());
  EXPECT_STREQ(t.cname()->as_ptr(), "worker");
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what this checks
  const Thread copy = t; // shares the record
  EXPECT_EQ(copy.id(), t.id());
  const std::string id = std::to_string(t.id().as_u64());
  EXPECT_EQ(std::string(tavo::format("{:?}"_f, t).view()),
            "Thread { id: ThreadId(" + id + "), name: Some(\"worker\") }");
  EXPECT_EQ(std::string(tavo::format("{:?}"_f, Thread(std::nullopt)).view()).substr(0, 22),
            "Thread { id: ThreadId(");
}

TEST(ThreadInfo, SetBeforeFirstUse) {
  std::thread([] {
    const Thread named(tavo::Str("main"));
    ti::set(ti::GuardRange{4096, 8192}, named);
    EXPECT_EQ(tavo::thread::current().id(), named.id());
    EXPECT_EQ(*tavo::thread::current().name(), tavo::Str("main"));
    EXPECT_EQ(ti::stack_guard(), (ti::GuardRange{4096, 8192}));
  }).join();
  std::thread([] { EXPECT_FALSE(ti::stack_guard().has_value()); }).join();
}

TEST(Park, PendingUnparkIsConsumedOnce) {
  const Thread me = tavo::thread::current();
  me.unpark();
  me.unpark();                      // at most one is remembered
  tavo::thread::park();             // returns at once
  tavo::thread::park_timeout_ms(0); // returns promptly with nothing pending
  me.unpark();
  tavo::thread::park_timeout(tavo::time::Duration::from_secs(3600)); // the pending one ends it
}

// Two threads hand a turn back and forth through park/unpark; a lost wake-up hangs the test.
TEST(Park, PingPongLosesNoWakeUp) {
  constexpr int ROUNDS = 20000;
  std::atomic<int> turn{0};
  std::atomic<bool> ready{false};
  std::optional<Thread> other;
  const Thread main_thread = tavo::thread::current();
  std::thread t([&] {
    other = tavo::thread::current();
    ready = true;
    for (int i = 0; i < ROUNDS; ++i) {
      while (turn.load() != 1) tavo::thread::park();
      turn = 0;
      main_thread.unpark();
    }
  });
  while (!ready) std::this_thread::yield();
  for (int i = 0; i < ROUNDS; ++i) {
    turn = 1;
    other->unpark();
    while (turn.load() != 0) tavo::thread::park();
  }
  t.join();
  EXPECT_EQ(turn.load(), 0);
}

// Many threads park until a shared counter reaches their number; each is unparked by another.
TEST(Park, ManyParkersAllWake) {
  constexpr int N = 8;
  std::vector<std::optional<Thread>> handles(N);
  std::atomic<int> registered{0}, stage{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < N; ++i)
    ts.emplace_back([&, i] {
      handles[i] = tavo::thread::current();
      registered.fetch_add(1);
      while (stage.load() <= i) tavo::thread::park();
      if (i + 1 < N) {
        stage = i + 2;
        handles[i + 1]->unpark();
      }
    });
  while (registered.load() < N) std::this_thread::yield();
  stage = 1;
  handles[0]->unpark();
  for (auto& t : ts) t.join();
  EXPECT_EQ(stage.load(), N);
}

} // namespace
