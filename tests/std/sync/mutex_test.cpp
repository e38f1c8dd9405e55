// Mutexes and reader-writer locks: mutual exclusion under contention, poisoning (driven through
// the panic count, as a panicking thread drives it), try-lock results, Debug forms, and the
// static initialisers matching the host's.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include <tavo/cell.hpp>
#include <tavo/string.hpp>
#include <tavo/sync.hpp>

namespace {

using namespace tavo::literals;
using tavo::sync::Mutex;
using tavo::sync::ReentrantMutex;
using tavo::sync::RwLock;
using tavo::sync::StaticMutex;
using tavo::sync::StaticRwLock;
namespace pc = tavo::panicking::panic_count;

// Locks are exercised in two ways. Threads released together by on_threads work on plain,
// non-atomic data, so a broken lock shows as a lost count, an overlap or unequal fields. Poisoning
// is tested without a real panic: the count is raised and lowered around the moment a guard is
// dropped, and each raise needs its matching decrease. Guards release in their destructors, so the
// inner blocks and the moves into short-lived variables decide when a lock is free for the next
// step.
template <class... A>
std::string show(const A&... a) {
  return std::string(tavo::format(a...).view());
}

// Runs f(thread index) on n threads at once.
template <class F>
void on_threads(int n, F f) {
  std::atomic<int> ready{0};
  std::vector<std::thread> ts;
  // The index is captured by value because the loop goes on changing it. The gate and f are shared
  // by reference, which the joins below keep valid.
  for (int i = 0; i < n; ++i)
    ts.emplace_back([&, i] {
      ready.fetch_add(1);
      // Spins until the last thread has arrived, so that an early thread does not finish its work
      // before there is contention.
      while (ready.load() < n) {
      }
      f(i);
    });
  for (auto& t : ts) t.join();
}

constexpr int THREADS = 4;
constexpr int ROUNDS = 20000;

// A plain counter and an "inside" marker: a second thread inside the section would show.
struct Section {
  long count = 0;
  int inside = 0;
  bool overlap = false;
  void enter() {
    // A thread alone in the section sees 1 here. With a second thread inside, the increment can
    // give 2 and the overlap is recorded.
    if (++inside != 1) overlap = true;
    ++count;
    --inside;
  }
};

TEST(Mutex, MutualExclusionUnderContention) {
  Mutex<Section> m;
  on_threads(THREADS, [&](int) {
    // The guard is a temporary that lives to the end of the statement, so enter() runs with the
    // lock held.
    for (int i = 0; i < ROUNDS; ++i) m.lock().unwrap()->enter();
  });
  auto s = std::move(m).into_inner().unwrap();
  // Four threads of 20000 rounds make 80000. A lost update would leave fewer.
  EXPECT_EQ(s.count, long(THREADS) * ROUNDS);
  EXPECT_FALSE(s.overlap);
}

TEST(StaticMutex, MutualExclusionUnderContention) {
  static StaticMutex lock;
  static Section s;
  on_threads(THREADS, [&](int) {
    for (int i = 0; i < ROUNDS; ++i) {
      // The static lock returns its guard directly, with no poison result to unwrap.
      auto g = lock.lock();
      s.enter();
    }
  });
  EXPECT_EQ(s.count, long(THREADS) * ROUNDS);
  EXPECT_FALSE(s.overlap);
}

TEST(Mutex, GuardDroppedWhilePanickingPoisons) {
  Mutex<int> m(5);
  std::thread([&] {
    auto g = m.lock().unwrap();
    *g = 6;
    pc::increase(); // the thread starts panicking with the guard held
    { auto gone = std::move(g); }
    // Lowered after the guard is gone, because the destructor is where the panic count decides on
    // poisoning.
    pc::decrease();
  }).join();
  EXPECT_TRUE(m.is_poisoned());
  auto r = m.lock();
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(show("{:?}"_f, r.error()), "PoisonError { inner: .. }");
  {
    auto g = std::move(r).error().into_inner(); // the lock is held all the same
    EXPECT_EQ(*g, 6);
    *g = 7;
  }
  EXPECT_TRUE(m.lock().is_err()); // poison stays
  {
    // The block releases the lock that the error still carries. Otherwise the Debug text below
    // would show <locked> instead of 7.
    auto t = m.try_lock();
    ASSERT_TRUE(t.is_err());
    ASSERT_NE(t.error().poisoned(), nullptr);
    EXPECT_EQ(*t.error().poisoned()->get_ref(), 7);
    EXPECT_EQ(show("{:?}"_f, t.error()), "Poisoned(..)");
  }
  EXPECT_EQ(show("{:?}"_f, m), "Mutex { data: 7, poisoned: true, .. }");
  // Exclusive access needs no locking, yet poison is still reported.
  EXPECT_TRUE(m.get_mut().is_err());
  auto inner = std::move(m).into_inner();
  ASSERT_TRUE(inner.is_err());
  EXPECT_EQ(std::move(inner).error().into_inner(), 7);
}

TEST(Mutex, OnlyANewPanicPoisons) {
  const struct {
    const char* name;
    bool panicking_at_lock;
    bool panicking_at_unlock;
    bool poisoned;
  } cases[] = {
      {"never panicking", false, false, false},
      {"panicking throughout", true, true, false},
      {"panic ended while held", true, false, false},
      {"panic began while held", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mutex<int> m(0);
    RwLock<int> l(0);
    if (c.panicking_at_lock) pc::increase();
    auto g = m.lock().unwrap();
    auto w = l.write().unwrap();
    if (c.panicking_at_lock && !c.panicking_at_unlock) pc::decrease();
    if (!c.panicking_at_lock && c.panicking_at_unlock) pc::increase();
    {
      auto gone = std::move(g);
      auto gone_w = std::move(w);
    }
    if (c.panicking_at_unlock) pc::decrease();
    EXPECT_EQ(m.is_poisoned(), c.poisoned);
    EXPECT_EQ(l.is_poisoned(), c.poisoned);
    EXPECT_EQ(pc::get(), 0u);
  }
}

TEST(Mutex, TryLockAndDebugWhileHeld) {
  Mutex<int> m(3);
  EXPECT_EQ(show("{:?}"_f, m), "Mutex { data: 3, poisoned: false, .. }");
  auto g = m.lock().unwrap();
  // Debug must try the lock and not wait for it: this thread holds the guard, so waiting would
  // hang.
  EXPECT_EQ(show("{:?}"_f, m), "Mutex { data: <locked>, poisoned: false, .. }");
  bool would_block = false;
  std::thread([&] {
    auto t = m.try_lock();
    would_block = t.is_err() && t.error().is_would_block();
    if (t.is_err()) {
      EXPECT_EQ(show("{:?}"_f, t.error()), "WouldBlock");
    }
  }).join();
  EXPECT_TRUE(would_block);
  { auto gone = std::move(g); }
  // The result is a temporary, so the lock is free again before the move below.
  EXPECT_TRUE(m.try_lock().is_ok());
  Mutex<int> moved(std::move(m)); // an unlocked mutex may move
  *moved.lock().unwrap() += 1;
  EXPECT_EQ(**moved.get_mut(), 4);
}

TEST(ReentrantMutex, SameThreadRelocksOthersWait) {
  ReentrantMutex<int> m(9);
  auto a = m.lock();
  auto b = m.lock();
  auto c = m.try_lock();
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*a + *b + **c, 27);
  bool other = true;
  std::thread([&] { other = m.try_lock().has_value(); }).join();
  EXPECT_FALSE(other);
  c.reset();
  {
    auto gone_a = std::move(a);
    auto gone_b = std::move(b);
  }
  std::thread([&] { other = m.try_lock().has_value(); }).join();
  EXPECT_TRUE(other);
  EXPECT_EQ(show("{:?}"_f, m), "ReentrantMutex { data: 9 }");
}

TEST(ReentrantMutex, MutualExclusionUnderContention) {
  // A re-entrant guard can coexist with others on its thread, so it gives shared access. The
  // RefCell supplies the mutable borrow, which ends with the statement that makes it.
  ReentrantMutex<tavo::cell::RefCell<Section>> m;
  on_threads(THREADS, [&](int) {
    for (int i = 0; i < ROUNDS / 2; ++i) {
      auto outer = m.lock();
      auto inner = m.lock();
      inner->borrow_mut()->enter();
    }
  });
  EXPECT_EQ(m.lock()->borrow()->count, long(THREADS) * ROUNDS / 2);
  EXPECT_FALSE(m.lock()->borrow()->overlap);
}

// Writers keep two fields equal; a reader that sees them differ saw a write in progress.
TEST(RwLock, ReadersNeverSeeAWriteInProgress) {
  struct Pair {
    long a = 0, b = 0;
  };
  RwLock<Pair> l;
  std::atomic<bool> torn{false};
  std::atomic<long> reads{0};
  on_threads(THREADS, [&](int id) {
    for (int i = 0; i < ROUNDS / 2; ++i) {
      // One thread in four writes, on every fourth round, so reads far outnumber writes and meet
      // them throughout the run.
      if (id == 0 && i % 4 == 0) {
        auto w = l.write().unwrap();
        ++w->a;
        ++w->b;
      } else {
        auto r = l.read().unwrap();
        auto r2 = l.read().unwrap(); // nested reads on one thread are fine
        // Comparing across the two guards also covers the time between the two locks: a writer let
        // in there would make the values differ.
        if (r->a != r2->b) torn = true;
        reads.fetch_add(1);
      }
    }
  });
  EXPECT_FALSE(torn.load());
  // Thread 0 runs 10000 rounds and writes in a quarter of them: 2500, which is ROUNDS / 8.
  EXPECT_EQ(l.read().unwrap()->a, ROUNDS / 8);
}

TEST(RwLock, PoisonTryAndDebug) {
  RwLock<int> l(1);
  EXPECT_EQ(show("{:?}"_f, l), "RwLock { data: 1, poisoned: false, .. }");
  {
    auto r = l.read().unwrap();
    EXPECT_TRUE(l.try_read().is_ok());
    // A held read lock admits another reader but turns a writer away at once with WouldBlock.
    auto w = l.try_write();
    ASSERT_TRUE(w.is_err());
    EXPECT_TRUE(w.error().is_would_block());
  }
  {
    auto w = l.write().unwrap();
    EXPECT_EQ(show("{:?}"_f, l), "RwLock { data: <locked>, poisoned: false, .. }");
    bool blocked = false;
    std::thread([&] { blocked = l.try_read().is_err() && l.try_write().is_err(); }).join();
    EXPECT_TRUE(blocked);
  }
  // A reader that panics does not poison; a writer does.
  pc::increase();
  { auto r = l.read().unwrap(); }
  pc::decrease();
  EXPECT_FALSE(l.is_poisoned());
  {
    auto w = l.write().unwrap();
    *w = 2;
    // Raised while the write guard is held, so its release at the closing brace poisons the lock.
    pc::increase();
  }
  pc::decrease();
  EXPECT_TRUE(l.is_poisoned());
  auto r = l.read();
  ASSERT_TRUE(r.is_err());
  // The guard taken from the error is a temporary. Its read lock ends with this statement, which
  // the write() below needs.
  EXPECT_EQ(*std::move(r).error().into_inner(), 2);
  EXPECT_TRUE(l.write().is_err());
  EXPECT_EQ(show("{:?}"_f, l), "RwLock { data: 2, poisoned: true, .. }");
}

TEST(StaticRwLock, WritersExcludeReaders) {
  static StaticRwLock lock;
  static long a, b;
  std::atomic<bool> torn{false};
  on_threads(THREADS, [&](int id) {
    for (int i = 0; i < ROUNDS / 2; ++i) {
      // Threads 0 and 1 write and the other two read. Two writers of 10000 rounds each give the
      // ROUNDS expected at the end.
      if (id < 2) {
        auto w = lock.write();
        ++a;
        ++b;
      } else {
        auto r = lock.read();
        if (a != b) torn = true;
      }
    }
  });
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(a, ROUNDS);
}

// The configured host facts (tavo/detail/host.hpp, read by CMake from a compiled probe) against
// the system's own header, as this test sees it.
TEST(StaticLocks, ConfiguredHostTypesAreTheSystems) {
  namespace host = tavo::detail::host;
  EXPECT_EQ(host::MUTEX_SIZE, sizeof(pthread_mutex_t));
  EXPECT_EQ(host::MUTEX_ALIGN, alignof(pthread_mutex_t));
  EXPECT_EQ(host::COND_SIZE, sizeof(pthread_cond_t));
  EXPECT_EQ(host::COND_ALIGN, alignof(pthread_cond_t));
  EXPECT_EQ(host::RWLOCK_SIZE, sizeof(pthread_rwlock_t));
  EXPECT_EQ(host::RWLOCK_ALIGN, alignof(pthread_rwlock_t));
  EXPECT_EQ(sizeof(tavo::sync::detail::RawMutex), sizeof(pthread_mutex_t));
  EXPECT_EQ(alignof(tavo::sync::detail::RawMutex), alignof(pthread_mutex_t));
}

// Static locks start as the configured initialiser bytes: they must be the system's static
// initialisers, byte for byte, whether they are zero (glibc) or carry a signature (macOS).
TEST(StaticLocks, StartAsTheSystemsStaticInitialisers) {
  const pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  const pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
  const tavo::sync::detail::RawMutex rm;
  const tavo::sync::detail::RawRwLock rl;
  ASSERT_EQ(sizeof m, sizeof rm.bytes);
  ASSERT_EQ(sizeof l, sizeof rl.bytes);
  EXPECT_EQ(std::memcmp(&m, rm.bytes, sizeof m), 0);
  EXPECT_EQ(std::memcmp(&l, rl.bytes, sizeof l), 0);
  // And so does one in static storage, constant-initialised before any code of ours runs.
  static constinit tavo::sync::StaticMutex sm;
  static constinit tavo::sync::StaticRwLock srl;
  static_assert(sizeof sm == sizeof m);
  EXPECT_EQ(std::memcmp(&m, &sm, sizeof m), 0);
  EXPECT_EQ(std::memcmp(&l, &srl, sizeof l), 0);
}

// The inline lock paths declare the system's mutex calls themselves: they must be the very
// functions of <pthread.h>, acting on the same objects.
TEST(StaticLocks, InlineCallsAreTheSystemsOwn) {
  namespace calls = tavo::sync::detail::pthread_calls;
  EXPECT_EQ(reinterpret_cast<void*>(&calls::mutex_lock),
            reinterpret_cast<void*>(&pthread_mutex_lock));
  EXPECT_EQ(reinterpret_cast<void*>(&calls::mutex_trylock),
            reinterpret_cast<void*>(&pthread_mutex_trylock));
  EXPECT_EQ(reinterpret_cast<void*>(&calls::mutex_unlock),
            reinterpret_cast<void*>(&pthread_mutex_unlock));
  EXPECT_EQ(reinterpret_cast<void*>(&calls::rwlock_rdlock),
            reinterpret_cast<void*>(&pthread_rwlock_rdlock));
  EXPECT_EQ(reinterpret_cast<void*>(&calls::rwlock_unlock),
            reinterpret_cast<void*>(&pthread_rwlock_unlock));
  tavo::sync::MovableMutex m;
  m.raw_lock();
  EXPECT_EQ(pthread_mutex_trylock(static_cast<pthread_mutex_t*>(m.raw())), EBUSY);
  m.raw_unlock();
  ASSERT_EQ(pthread_mutex_trylock(static_cast<pthread_mutex_t*>(m.raw())), 0);
  EXPECT_FALSE(m.try_lock());
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m.raw()));
}

} // namespace
