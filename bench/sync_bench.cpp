// Locks, Once, thread-locals and parking beside their standard C++ counterparts: the same work
// through the operation a user calls (`m.lock().unwrap()`, `once.call_once`, `KEY.with`, ...).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <tavo/sync.hpp>
#include <tavo/thread.hpp>
#include <tavo/thread/local.hpp>

namespace {

void mutex_uncontended_tavo(benchmark::State& s) {
  tavo::sync::Mutex<long> m(0);
  // The guard is a temporary, so it lasts to the end of the statement: one iteration is a lock, an
  // increment and an unlock.
  for (auto _ : s) *m.lock().unwrap() += 1;
  benchmark::DoNotOptimize(**m.get_mut());
}
void mutex_uncontended_std(benchmark::State& s) {
  std::mutex m;
  long v = 0;
  for (auto _ : s) {
    std::lock_guard<std::mutex> g(m);
    v += 1;
  }
  benchmark::DoNotOptimize(v);
}
BENCHMARK(mutex_uncontended_tavo)->Name("mutex_uncontended/tavo");
BENCHMARK(mutex_uncontended_std)->Name("mutex_uncontended/peer_std");

// Four threads incrementing one counter.
tavo::sync::Mutex<long>* shared_tavo = new tavo::sync::Mutex<long>(0);
std::mutex shared_std;
// Guarded by `shared_std`. Both are globals because the four benchmark threads each run the
// function and must meet at the same lock.
long shared_std_value = 0;
void mutex_contended_tavo(benchmark::State& s) {
  for (auto _ : s) *shared_tavo->lock().unwrap() += 1;
}
void mutex_contended_std(benchmark::State& s) {
  for (auto _ : s) {
    std::lock_guard<std::mutex> g(shared_std);
    // A counter nobody reads could lose its store; ours sits behind a pointer and cannot.
    benchmark::DoNotOptimize(shared_std_value += 1);
  }
}
// Real time is measured because a thread blocked on the lock uses no CPU time, so CPU time would
// hide the waiting.
BENCHMARK(mutex_contended_tavo)->Name("mutex_contended/tavo")->Threads(4)->UseRealTime();
BENCHMARK(mutex_contended_std)->Name("mutex_contended/peer_std")->Threads(4)->UseRealTime();

// Four threads reading, one access in 64 a write.
tavo::sync::RwLock<long>* rw_tavo = new tavo::sync::RwLock<long>(0);
std::shared_mutex rw_std;
long rw_std_value = 0;
void rwlock_read_mostly_tavo(benchmark::State& s) {
  long sum = 0, i = 0;
  for (auto _ : s) {
    // `i` is local to each thread and incremented first, so accesses 1 to 63 are reads and the
    // 64th is a write, then the 128th, and so on.
    if ((++i & 63) == 0)
      *rw_tavo->write().unwrap() += 1;
    else
      sum += *rw_tavo->read().unwrap();
  }
  benchmark::DoNotOptimize(sum);
}
void rwlock_read_mostly_std(benchmark::State& s) {
  long sum = 0, i = 0;
  for (auto _ : s) {
    if ((++i & 63) == 0) {
      std::unique_lock<std::shared_mutex> g(rw_std);
      rw_std_value += 1;
    } else {
      std::shared_lock<std::shared_mutex> g(rw_std);
      sum += rw_std_value;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(rwlock_read_mostly_tavo)->Name("rwlock_read_mostly/tavo")->Threads(4)->UseRealTime();
BENCHMARK(rwlock_read_mostly_std)->Name("rwlock_read_mostly/peer_std")->Threads(4)->UseRealTime();

void rwlock_read_uncontended_tavo(benchmark::State& s) {
  tavo::sync::RwLock<long> l(1);
  long sum = 0;
  for (auto _ : s) sum += *l.read().unwrap();
  benchmark::DoNotOptimize(sum);
}
void rwlock_read_uncontended_std(benchmark::State& s) {
  std::shared_mutex l;
  long v = 1, sum = 0;
  for (auto _ : s) {
    std::shared_lock<std::shared_mutex> g(l);
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(rwlock_read_uncontended_tavo)->Name("rwlock_read_uncontended/tavo");
BENCHMARK(rwlock_read_uncontended_std)->Name("rwlock_read_uncontended/peer_std");

void once_done_tavo(benchmark::State& s) {
  // Static, so the flag stays done when the library calls this function again with another
  // iteration count. Only the very first call_once runs the lambda; the rest measure the check
  // that it is done.
  static tavo::sync::Once once;
  static long v = 0;
  for (auto _ : s) {
    once.call_once([] { v = 1; });
    benchmark::DoNotOptimize(v);
  }
}
void once_done_std(benchmark::State& s) {
  static std::once_flag once;
  static long v = 0;
  for (auto _ : s) {
    std::call_once(once, [] { v = 1; });
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(once_done_tavo)->Name("once_after_init/tavo");
BENCHMARK(once_done_std)->Name("once_after_init/peer_std");

TAVO_THREAD_LOCAL(static, LOCAL_COUNT, long, 0);
// The constant initializer spares each access a check for first-use initialization.
thread_local long cpp_local_count = 0;
void local_key_tavo(benchmark::State& s) {
  for (auto _ : s) LOCAL_COUNT.with([](long& v) { benchmark::DoNotOptimize(++v); });
}
void local_key_std(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(++cpp_local_count);
}
BENCHMARK(local_key_tavo)->Name("local_key_access/tavo");
BENCHMARK(local_key_std)->Name("local_key_access/peer_thread_local");

// A turn passed back and forth between two threads; one iteration is a round trip.
void park_ping_pong_tavo(benchmark::State& s) {
  // 1 means the partner's turn, 0 this thread's. Both sides loop on the value around park(), so a
  // wakeup alone is never taken as the turn.
  std::atomic<int> turn{0};
  std::atomic<bool> stop{false}, ready{false};
  // Filled in by the partner, since current() gives a thread's handle only from within that
  // thread. `ready` is set afterwards, so once the main thread sees it, reading `partner` is free
  // of a race.
  std::optional<tavo::thread::Thread> partner;
  const tavo::thread::Thread me = tavo::thread::current();
  std::thread t([&] {
    partner = tavo::thread::current();
    ready = true;
    for (;;) {
      while (turn.load() != 1 && !stop.load()) tavo::thread::park();
      if (stop.load()) return;
      // The turn must change before the unpark: woken first, the main thread could still read 1,
      // park again and have no further wakeup coming.
      turn = 0;
      me.unpark();
    }
  });
  while (!ready) std::this_thread::yield();
  for (auto _ : s) {
    turn = 1;
    partner->unpark();
    while (turn.load() != 0) tavo::thread::park();
  }
  // Set before the unpark so that the woken partner sees it and returns. The join must come before
  // the locals it holds by reference go away.
  stop = true;
  partner->unpark();
  t.join();
}
void park_ping_pong_std(benchmark::State& s) {
  std::mutex m;
  std::condition_variable to_partner, to_main;
  int turn = 0;
  bool stop = false;
  std::thread t([&] {
    std::unique_lock<std::mutex> g(m);
    for (;;) {
      // `turn` and `stop` are guarded by `m`. The predicate covers spurious wakeups and a notify
      // sent before this wait began; waiting releases `m`, which lets the main thread go on.
      to_partner.wait(g, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      to_main.notify_one();
    }
  });
  for (auto _ : s) {
    std::unique_lock<std::mutex> g(m);
    turn = 1;
    to_partner.notify_one();
    to_main.wait(g, [&] { return turn == 0; });
  }
  {
    // The inner block frees `m` before the join; holding it there would deadlock, as the partner
    // needs `m` to leave its wait.
    std::lock_guard<std::mutex> g(m);
    stop = true;
  }
  to_partner.notify_one();
  t.join();
}
// Much of a round trip passes while this thread sleeps, which CPU time would leave out.
BENCHMARK(park_ping_pong_tavo)->Name("park_ping_pong/tavo")->UseRealTime();
BENCHMARK(park_ping_pong_std)->Name("park_ping_pong/peer_std")->UseRealTime();

} // namespace
