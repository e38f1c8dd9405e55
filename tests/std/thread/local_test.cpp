// Thread-local values: lazy per-thread copies, destruction at thread exit in first-use order,
// AccessError from destructors, values first used during destruction, registration after the
// destructor list has run (from a C++ thread_local's destructor), and the OS keys.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tavo/string.hpp>
#include <tavo/thread/local.hpp>

namespace {

using namespace tavo::literals;

std::mutex EVENTS_LOCK;
std::vector<std::string> EVENTS;

void record(std::string e) {
  std::lock_guard<std::mutex> g(EVENTS_LOCK);
  EVENTS.push_back(std::move(e));
}
std::vector<std::string> take_events() {
  std::lock_guard<std::mutex> g(EVENTS_LOCK);
  return std::exchange(EVENTS, {});
}

// Records its name when destroyed, then runs the hook (which may use other variables).
struct Tracked {
  explicit Tracked(const char* n) : name(n) {}
  const char* name;
  void (*hook)() = nullptr;
  ~Tracked() {
    record(name);
    if (hook) hook();
  }
};

TAVO_THREAD_LOCAL(static, A, Tracked, "A");
TAVO_THREAD_LOCAL(static, B, Tracked, "B");
TAVO_THREAD_LOCAL(static, C, Tracked, "C");
TAVO_THREAD_LOCAL(static, FRESH, Tracked, "fresh");

std::atomic<int> INITS{0};
int counted_init() {
  INITS.fetch_add(1);
  return 10;
}
TAVO_THREAD_LOCAL(static, COUNTER, int, counted_init());

void touch(const tavo::thread::LocalKey<Tracked>& k) {
  k.with([](Tracked&) {});
}

TEST(ThreadLocal, EachThreadHasItsOwnLazilyBuiltValue) {
  INITS = 0;
  COUNTER.with([](int& c) { c += 5; });
  COUNTER.with([](int& c) { c += 1; });
  EXPECT_EQ(COUNTER.with([](int& c) { return c; }), 16);
  const int before = INITS.load();
  int seen = 0;
  std::thread([&] { seen = COUNTER.with([](int& c) { return c; }); }).join();
  EXPECT_EQ(seen, 10);
  EXPECT_EQ(INITS.load(), before + 1);
  EXPECT_EQ(COUNTER.with([](int& c) { return c; }), 16);
}

TEST(ThreadLocal, DestroyedAtThreadExitInFirstUseOrder) {
  take_events();
  std::thread([] {
    touch(C);
    touch(A);
    touch(B);
    touch(A);
  }).join();
  // FRESH was never touched on that thread: nothing of it runs.
  EXPECT_EQ(take_events(), (std::vector<std::string>{"C", "A", "B"}));
  std::thread([] {}).join();
  EXPECT_TRUE(take_events().empty());
}

TEST(ThreadLocal, DestructorSeesEarlierDestroyedValuesAsGone) {
  take_events();
  std::thread([] {
    touch(B); // destroyed first
    A.with([](Tracked& a) {
      a.hook = [] {
        auto gone = B.try_with([](Tracked& b) { return std::string(b.name); });
        record(gone.is_err()
                   ? std::string(tavo::format("B: {} / {:?}"_f, gone.error(), gone.error()).view())
                   : "B alive");
        auto self = A.try_with([](Tracked&) { return 0; });
        record(self.is_err() ? "A gone" : "A alive");
        auto later = C.try_with([](Tracked& c) { return std::string(c.name); });
        record(later.is_ok() ? "C alive" : "C gone");
      };
    });
    touch(C); // destroyed after A
  }).join();
  EXPECT_EQ(take_events(), (std::vector<std::string>{"B", "A", "B: already destroyed / AccessError",
                                                     "A gone", "C alive", "C"}));
}

TEST(ThreadLocal, ValueFirstUsedDuringDestructionIsDestroyedInTheNextPass) {
  take_events();
  std::thread([] {
    A.with([](Tracked& a) { a.hook = [] { touch(FRESH); }; });
    touch(B);
  }).join();
  EXPECT_EQ(take_events(), (std::vector<std::string>{"A", "B", "fresh"}));
}

// A C++ thread_local built before any of ours is destroyed after our destructor list has run;
// what its destructor first uses must still be destroyed.
struct UsesFreshOnExit {
  ~UsesFreshOnExit() {
    record("cpp thread_local");
    touch(FRESH);
  }
};

TEST(ThreadLocal, UseAfterTheListRanIsStillDestroyed) {
  take_events();
  std::thread([] {
    static thread_local UsesFreshOnExit cpp;
    (void)&cpp;
    touch(A);
  }).join();
  EXPECT_EQ(take_events(), (std::vector<std::string>{"A", "cpp thread_local", "fresh"}));
}

TEST(ThreadLocal, AccessErrorTexts) {
  const tavo::thread::AccessError e;
  EXPECT_EQ(std::string(tavo::format("{}|{:>20}|{:?}"_f, e, e, e).view()),
            "already destroyed|   already destroyed|AccessError");
}

TEST(StaticKey, OneKeyForEveryThreadEvenWhenCreatedConcurrently) {
  for (int round = 0; round < 20; ++round) {
    static tavo::thread::StaticKey* key;
    tavo::thread::StaticKey fresh;
    key = &fresh;
    std::atomic<bool> go{false};
    std::vector<tavo::usize> seen(4);
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i)
      ts.emplace_back([&, i] {
        while (!go.load()) {
        }
        seen[i] = key->key();
        key->set(&seen[i]);
        EXPECT_EQ(key->get(), &seen[i]); // per-thread values
      });
    go = true;
    for (auto& t : ts) t.join();
    for (auto k : seen) {
      EXPECT_NE(k, 0u);
      EXPECT_EQ(k, seen[0]);
    }
    EXPECT_EQ(fresh.key(), seen[0]);
    EXPECT_EQ(fresh.get(), nullptr); // this thread never set it
  }
}

TEST(StaticKey, KeyWrapperLeavesTheKeyValid) {
  tavo::usize k;
  {
    const tavo::thread::Key key;
    k = key.key();
    int x = 0;
    key.set(&x);
    EXPECT_EQ(key.get(), &x);
  }
  tavo::thread::Key other;
  EXPECT_NE(other.key(), k); // the first key was not given back
}

} // namespace
