// Condition variables, Once and Barrier: no lost wake-ups and no double initialisation under
// contention, timed waits and their verdicts, poisoning through waits and Once, Debug forms.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <tavo/string.hpp>
#include <tavo/sync.hpp>

namespace {

using namespace tavo::literals;
using tavo::sync::Barrier;
using tavo::sync::Condvar;
using tavo::sync::Mutex;
using tavo::sync::Once;
using tavo::sync::OnceState;
using tavo::time::Duration;
namespace pc = tavo::panicking::panic_count;

// Drives Condvar, Once and Barrier from several threads and checks counts that a lost item, a
// second run or an early release would change. Condvar waits take the guard by value and hand it
// back in their result, so guards are moved from call to call. Threads are joined before the final
// results are read. A lost wake-up may show as a test that never ends rather than as a failed
// expectation.
template <class... A>
std::string show(const A&... a) {
  return std::string(tavo::format(a...).view());
}

TEST(Condvar, ProducersAndConsumersLoseNoWakeUp) {
  constexpr int PRODUCERS = 2, CONSUMERS = 2, ITEMS = 5000;
  struct Queue {
    std::deque<int> items;
    int done_producers = 0;
  };
  Mutex<Queue> q;
  Condvar not_empty;
  std::atomic<long> sum{0};
  std::vector<std::thread> ts;
  for (int p = 0; p < PRODUCERS; ++p)
    ts.emplace_back([&] {
      for (int i = 1; i <= ITEMS; ++i) {
        // The guard is a temporary that dies with this statement, so the lock is free again before
        // the notification.
        q.lock().unwrap()->items.push_back(i);
        not_empty.notify_one();
      }
      q.lock().unwrap()->done_producers += 1;
      // Every sleeping consumer has to learn that production ended; waking just one could leave
      // the other asleep for good.
      not_empty.notify_all();
    });
  for (int c = 0; c < CONSUMERS; ++c)
    ts.emplace_back([&] {
      for (;;) {
        auto g = not_empty
                     .wait_while(
                         q.lock().unwrap(),
                         [](Queue& s) { return s.items.empty() && s.done_producers < PRODUCERS; })
                     .unwrap();
        // Empty here means both producers are done. Each raises done_producers under the same lock
        // after its last push, so no item can still follow.
        if (g->items.empty()) return;
        sum += g->items.front();
        g->items.pop_front();
      }
    });
  for (auto& t : ts) t.join();
  // Each producer contributes 1 + ... + 5000 = 12,502,500, so two give 25,005,000.
  EXPECT_EQ(sum.load(), long(PRODUCERS) * ITEMS * (ITEMS + 1) / 2);
}

TEST(Condvar, TimedWaitVerdicts) {
  Mutex<bool> m(false);
  Condvar cv;
  // Nobody notifies: the wait ends by its timeout.
  auto [g, r] = cv.wait_timeout(m.lock().unwrap(), Duration::from_millis(5)).unwrap();
  EXPECT_TRUE(r.timed_out());
  EXPECT_EQ(show("{:?}"_f, r), "WaitTimeoutResult(true)");
  auto [g2, r2] = cv.wait_timeout_ms(std::move(g), 0).unwrap();
  EXPECT_TRUE(r2.timed_out());
  // The flag is still false, so the condition keeps holding and only the timeout can end this
  // wait.
  auto [g3, r3] = cv.wait_timeout_while(std::move(g2), Duration::from_millis(3), [](bool& b) {
                      return !b;
                    }).unwrap();
  EXPECT_TRUE(r3.timed_out());
  { auto gone = std::move(g3); }

  // The largest timeout is a wait of a thousand years, ended here by the notification.
  std::thread notifier([&] {
    *m.lock().unwrap() = true;
    cv.notify_all();
  });
  // The notifier may get in before this wait begins. The condition is then already false, so the
  // missed notification does no harm.
  auto [g4, r4] =
      cv.wait_timeout_while(m.lock().unwrap(), Duration::make(UINT64_MAX, 999999999), [](bool& b) {
          return !b;
        }).unwrap();
  EXPECT_FALSE(r4.timed_out());
  EXPECT_TRUE(*g4);
  { auto gone = std::move(g4); }
  notifier.join();

  // A plain wait_timeout with the largest timeout, woken by a notification.
  std::atomic<bool> waiting{false};
  // Starts as true, so the false expected below has to come from a wait that really returned.
  bool timed_out = true;
  std::thread waiter([&] {
    auto g5 = m.lock().unwrap();
    *g5 = false;
    // Set with the lock held: the main thread can change the flag only once the wait has released
    // the mutex, so its notification cannot come too early.
    waiting = true;
    // A wake-up without a notification is possible, so the flag decides, and the returned guard is
    // moved back for the next turn.
    while (!*g5) {
      auto [g6, r6] = cv.wait_timeout(std::move(g5), Duration::make(UINT64_MAX, 0)).unwrap();
      timed_out = r6.timed_out();
      g5 = std::move(g6);
    }
  });
  while (!waiting) std::this_thread::yield();
  *m.lock().unwrap() = true;
  cv.notify_all();
  waiter.join();
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(show("{:?}"_f, cv), "Condvar { .. }");
}

TEST(Condvar, WaitReportsPoisonThatHappenedMeanwhile) {
  Mutex<int> m(0);
  Condvar cv;
  std::thread poisoner;
  auto g = m.lock().unwrap();
  poisoner = std::thread([&] {
    auto h = m.lock().unwrap(); // gets the lock only once the waiter sleeps
    *h = 1;
    pc::increase();
    // Notifying with h still held is deliberate: the waiter cannot get the mutex back until h is
    // dropped, and that drop poisons it.
    cv.notify_one();
    { auto gone = std::move(h); }
    pc::decrease();
  });
  auto r = cv.wait_while(std::move(g), [](int& v) { return v == 0; });
  poisoner.join();
  ASSERT_TRUE(r.is_err());
  // The error still carries the guard, so the value written by the poisoner can be read through
  // it.
  EXPECT_EQ(*std::move(r).error().into_inner(), 1);
}

TEST(Once, RunsExactlyOnceUnderContention) {
  for (int round = 0; round < 30; ++round) {
    Once once;
    std::atomic<int> runs{0};
    int value = 0; // written by the routine, read after call_once without further sync
    std::atomic<bool> bad{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 6; ++i)
      ts.emplace_back([&] {
        ready.fetch_add(1);
        // Spinning until all six threads are here makes them reach call_once close together.
        while (ready.load() < 6) {
        }
        once.call_once([&] {
          runs.fetch_add(1);
          std::this_thread::yield(); // let the others queue up
          value = 42;
        });
        // Holds for the threads that did not run the routine too: call_once must not return to
        // them before value is written.
        if (value != 42 || !once.is_completed()) bad = true;
      });
    for (auto& t : ts) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(bad.load());
  }
}

TEST(Once, PoisonWakesWaitersAndForceRecovers) {
  Once once;
  std::atomic<bool> started{false}, release{false};
  std::atomic<int> forced_runs{0}, saw_poison{0};
  std::thread first([&] {
    once.call_once_force([&](const OnceState& s) {
      EXPECT_FALSE(s.poisoned());
      EXPECT_EQ(show("{:?}"_f, s),
                "OnceState { poisoned: false, set_state_on_drop_to: Cell { value: 3 } }");
      started = true;
      while (!release) std::this_thread::yield();
      s.poison(); // ends poisoned, as a panicking routine would
    });
  });
  while (!started) std::this_thread::yield();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      once.call_once_force([&](const OnceState& s) {
        forced_runs.fetch_add(1);
        if (s.poisoned()) saw_poison.fetch_add(1);
      });
    });
  release = true;
  first.join();
  for (auto& t : waiters) t.join();
  // One waiter runs on the poisoned Once and completes it; the other two then return without
  // running theirs.
  EXPECT_EQ(forced_runs.load(), 1);
  EXPECT_EQ(saw_poison.load(), 1);
  EXPECT_TRUE(once.is_completed());
  once.call_once([] { ADD_FAILURE() << "ran after completion"; });
  EXPECT_EQ(show("{:?}"_f, once), "Once { .. }");
}

TEST(Barrier, OneLeaderPerGenerationAndReuse) {
  constexpr int N = 3, ROUNDS = 200;
  Barrier b(N);
  std::atomic<int> leaders{0};
  std::atomic<int> arrived{0};
  std::atomic<bool> early{false};
  std::vector<std::thread> ts;
  for (int i = 0; i < N; ++i)
    ts.emplace_back([&] {
      for (int r = 0; r < ROUNDS; ++r) {
        arrived.fetch_add(1);
        if (b.wait().is_leader()) leaders.fetch_add(1);
        // Everyone of this generation has arrived before anyone leaves.
        if (arrived.load() < (r + 1) * N) early = true;
        // Holds everyone until all have made the check above. Without it, a fast thread could add
        // its arrival for round r + 1 and hide an early release in round r.
        b.wait();
      }
    });
  for (auto& t : ts) t.join();
  // Just the first wait of each round is counted, giving 200 leaders from 200 rounds.
  EXPECT_EQ(leaders.load(), ROUNDS);
  EXPECT_FALSE(early.load());
  // A barrier for 0 behaves like one for 1: the lone caller leads at once, and does so again on
  // reuse.
  for (tavo::usize n : {0, 1}) {
    Barrier lone(n);
    EXPECT_TRUE(lone.wait().is_leader());
    EXPECT_TRUE(lone.wait().is_leader());
  }
  EXPECT_EQ(show("{:?} {:?}"_f, b, tavo::sync::BarrierWaitResult(true)),
            "Barrier { .. } BarrierWaitResult { is_leader: true }");
}

} // namespace
