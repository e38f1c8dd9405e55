// Locks, Once and the panic counts with real panics unwinding through them: guards dropped by
// the unwinding poison their locks, a panicking Once routine poisons the Once and wakes its
// waiters, the write guard of a refused read lock is released on the way out, and panicking()
// holds only on the unwinding thread and only while it unwinds.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <tavo/sync.hpp>
#include <tavo/thread.hpp>

#include "std/panic_support.hpp"

namespace {

using tavo::sync::Mutex;
using tavo::sync::Once;
using tavo::sync::OnceState;
using tavo::sync::RwLock;
using tavo::test::panic_message;

TEST(Unwinding, GuardsDroppedByAPanicPoison) {
  Mutex<int> m(1);
  RwLock<int> l(1);
  EXPECT_EQ(panic_message([&] {
              auto g = m.lock().unwrap();
              *g = 2;
              TAVO_PANIC("inside the mutex");
            }),
            "inside the mutex");
  EXPECT_TRUE(m.is_poisoned());
  EXPECT_EQ(std::move(m).into_inner().error().into_inner(), 2);

  // Readers never poison; writers do.
  EXPECT_TRUE(panic_message([&] {
                auto r = l.read().unwrap();
                TAVO_PANIC("reading");
              }).has_value());
  EXPECT_FALSE(l.is_poisoned());
  EXPECT_TRUE(panic_message([&] {
                auto w = l.write().unwrap();
                *w = 3;
                TAVO_PANIC("writing");
              }).has_value());
  EXPECT_TRUE(l.is_poisoned());
  EXPECT_EQ(*l.read().error().get_ref(), 3);
}

TEST(Unwinding, RefusedReadLockReleasesTheWriteGuard) {
  RwLock<int> l(0);
  EXPECT_EQ(panic_message([&] {
              auto w = l.write().unwrap();
              auto r = l.read();
            }),
            "rwlock read lock would result in deadlock");
  bool taken = false;
  std::thread([&] {
    auto w = l.try_write();
    // The write guard went away during the unwinding; the panic began while it was held.
    taken = w.is_err() && w.error().poisoned() != nullptr;
  }).join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(panic_message([&] {
              auto r = l.read();
              auto w = l.write();
            }),
            "rwlock write lock would result in deadlock");
  EXPECT_TRUE(l.try_read().is_err() && l.try_read().error().poisoned() != nullptr);
}

TEST(Unwinding, PanickingOnceRoutinePoisonsAndWakesWaiters) {
  Once once;
  std::atomic<bool> started{false}, release{false};
  std::atomic<int> forced{0}, saw_poison{0};
  std::thread first([&] {
    EXPECT_EQ(panic_message([&] {
                once.call_once([&] {
                  started = true;
                  while (!release) std::this_thread::yield();
                  TAVO_PANIC("routine failed");
                });
              }),
              "routine failed");
  });
  while (!started) std::this_thread::yield();
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      once.call_once_force([&](const OnceState& s) {
        forced.fetch_add(1);
        if (s.poisoned()) saw_poison.fetch_add(1);
      });
    });
  release = true;
  first.join();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(forced.load(), 1);
  EXPECT_EQ(saw_poison.load(), 1);
  EXPECT_TRUE(once.is_completed());

  Once poisoned;
  EXPECT_TRUE(panic_message([&] { poisoned.call_once([] { TAVO_PANIC("first"); }); }).has_value());
  EXPECT_EQ(panic_message([&] { poisoned.call_once([] {}); }),
            "Once instance has previously been poisoned");
  EXPECT_FALSE(poisoned.is_completed());
}

struct Probe {
  bool* here;
  std::atomic<int>* other;
  ~Probe() {
    *here = tavo::thread::panicking();
    std::thread([o = other] { o->store(tavo::thread::panicking() ? 1 : 0); }).join();
  }
};

TEST(Unwinding, PanickingOnlyWhileThisThreadUnwinds) {
  const auto global = tavo::panicking::GLOBAL_PANIC_COUNT.load();
  bool here = false;
  std::atomic<int> other{-1};
  EXPECT_TRUE(panic_message([&] {
                Probe p{&here, &other};
                TAVO_PANIC("unwinding");
              }).has_value());
  EXPECT_TRUE(here);
  EXPECT_EQ(other.load(), 0);
  EXPECT_FALSE(tavo::thread::panicking());
  EXPECT_EQ(tavo::panicking::GLOBAL_PANIC_COUNT.load(), global);
}

} // namespace
