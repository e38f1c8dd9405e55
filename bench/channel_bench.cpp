// Channels beside the queues a C++ program would use instead: a std::mutex + condition variable
// + std::deque queue, moodycamel's BlockingConcurrentQueue, TBB's concurrent_bounded_queue; a
// rendezvous round trip beside two condition variables; thread::scope beside std::jthread.
// Every side starts its threads with std::thread (std::jthread for the scope's peer), so thread
// start costs the same on both sides of a pair; one iteration moves all the messages.
#include <benchmark/benchmark.h>

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <tbb/concurrent_queue.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <tavo/sync/mpsc.hpp>
#include <tavo/thread/spawn.hpp>

namespace {

namespace mpsc = tavo::sync::mpsc;
using u64 = std::uint64_t;

constexpr int PRODUCERS = 4;
constexpr u64 MESSAGES = 1000000;
constexpr u64 PER_PRODUCER = MESSAGES / PRODUCERS;

// The queue a C++ programmer writes by hand; bounded when `bound` is not 0.
class MutexQueue {
 public:
  explicit MutexQueue(std::size_t bound = 0) : bound_(bound) {}
  void push(u64 v) {
    std::unique_lock<std::mutex> g(m_);
    if (bound_) not_full_.wait(g, [&] { return q_.size() < bound_; });
    q_.push_back(v);
    g.unlock();
    not_empty_.notify_one();
  }
  u64 pop() {
    std::unique_lock<std::mutex> g(m_);
    not_empty_.wait(g, [&] { return !q_.empty(); });
    const u64 v = q_.front();
    q_.pop_front();
    g.unlock();
    if (bound_) not_full_.notify_one();
    return v;
  }

 private:
  std::size_t bound_;
  std::mutex m_;
  std::condition_variable not_empty_, not_full_;
  std::deque<u64> q_;
};

// Four producers, the benchmark thread consuming; `send(p, v)` and `recv()` are the queue's.
template <class Send, class Recv>
void four_to_one(benchmark::State& s, Send send, Recv recv) {
  for (auto _ : s) {
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
      producers.emplace_back([&send, p] {
        for (u64 i = 0; i < PER_PRODUCER; ++i) send(p, i);
      });
    u64 sum = 0;
    for (u64 i = 0; i < MESSAGES; ++i) sum += recv();
    for (auto& t : producers) t.join();
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(s.iterations() * MESSAGES);
}

void channel_unbounded_tavo(benchmark::State& s) {
  auto [tx, rx] = mpsc::channel<u64>();
  // One sender per producer, as a program would clone them.
  std::vector<mpsc::Sender<u64>> senders(PRODUCERS, tx);
  four_to_one(
      s, [&](int p, u64 v) { (void)senders[p].send(v); }, [&rx = rx] { return *rx.recv(); });
}
void channel_unbounded_mutex(benchmark::State& s) {
  MutexQueue q;
  four_to_one(
      s, [&](int, u64 v) { q.push(v); }, [&] { return q.pop(); });
}
void channel_unbounded_moodycamel(benchmark::State& s) {
  moodycamel::BlockingConcurrentQueue<u64> q;
  four_to_one(
      s, [&](int, u64 v) { q.enqueue(v); },
      [&] {
        u64 v = 0;
        q.wait_dequeue(v);
        return v;
      });
}
// The same queue with a producer token per producer: each producer then fills a sub-queue of its
// own, the queue's fastest use.
void channel_unbounded_moodycamel_tokens(benchmark::State& s) {
  moodycamel::BlockingConcurrentQueue<u64> q;
  std::vector<moodycamel::ProducerToken> tokens;
  for (int p = 0; p < PRODUCERS; ++p) tokens.emplace_back(q);
  moodycamel::ConsumerToken consumer(q);
  four_to_one(
      s, [&](int p, u64 v) { q.enqueue(tokens[p], v); },
      [&] {
        u64 v = 0;
        q.wait_dequeue(consumer, v);
        return v;
      });
}
BENCHMARK(channel_unbounded_tavo)
    ->Name("channel_unbounded_4x1/tavo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_unbounded_mutex)
    ->Name("channel_unbounded_4x1/peer_mutex_deque")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_unbounded_moodycamel)
    ->Name("channel_unbounded_4x1/peer_moodycamel")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_unbounded_moodycamel_tokens)
    ->Name("channel_unbounded_4x1/peer_moodycamel_tokens")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::size_t BOUND = 1024;

void channel_bounded_tavo(benchmark::State& s) {
  auto [tx, rx] = mpsc::sync_channel<u64>(BOUND);
  std::vector<mpsc::SyncSender<u64>> senders(PRODUCERS, tx);
  four_to_one(
      s, [&](int p, u64 v) { (void)senders[p].send(v); }, [&rx = rx] { return *rx.recv(); });
}
void channel_bounded_mutex(benchmark::State& s) {
  MutexQueue q(BOUND);
  four_to_one(
      s, [&](int, u64 v) { q.push(v); }, [&] { return q.pop(); });
}
void channel_bounded_tbb(benchmark::State& s) {
  tbb::concurrent_bounded_queue<u64> q;
  q.set_capacity(BOUND);
  four_to_one(
      s, [&](int, u64 v) { q.push(v); },
      [&] {
        u64 v = 0;
        q.pop(v);
        return v;
      });
}
BENCHMARK(channel_bounded_tavo)
    ->Name("channel_bounded_4x1/tavo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_bounded_mutex)
    ->Name("channel_bounded_4x1/peer_mutex_deque")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_bounded_tbb)
    ->Name("channel_bounded_4x1/peer_tbb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One producer and one consumer passing a number back and forth, each hand-off a rendezvous.
constexpr u64 ROUND_TRIPS = 10000;

void channel_rendezvous_tavo(benchmark::State& s) {
  for (auto _ : s) {
    auto [ping_tx, ping_rx] = mpsc::sync_channel<u64>(0);
    auto [pong_tx, pong_rx] = mpsc::sync_channel<u64>(0);
    std::thread echo([&ping_rx = ping_rx, &pong_tx = pong_tx] {
      for (u64 i = 0; i < ROUND_TRIPS; ++i) (void)pong_tx.send(*ping_rx.recv() + 1);
    });
    u64 v = 0;
    for (u64 i = 0; i < ROUND_TRIPS; ++i) {
      (void)ping_tx.send(v);
      v = *pong_rx.recv();
    }
    echo.join();
    benchmark::DoNotOptimize(v);
  }
  s.SetItemsProcessed(s.iterations() * ROUND_TRIPS);
}

// The same hand-offs with one mutex and two condition variables: a one-value slot each way.
void channel_rendezvous_condvars(benchmark::State& s) {
  for (auto _ : s) {
    std::mutex m;
    std::condition_variable to_echo, to_main;
    std::optional<u64> ping, pong;
    std::thread echo([&] {
      for (u64 i = 0; i < ROUND_TRIPS; ++i) {
        std::unique_lock<std::mutex> g(m);
        to_echo.wait(g, [&] { return ping.has_value(); });
        pong = *ping + 1;
        ping.reset();
        g.unlock();
        to_main.notify_one();
      }
    });
    u64 v = 0;
    for (u64 i = 0; i < ROUND_TRIPS; ++i) {
      std::unique_lock<std::mutex> g(m);
      ping = v;
      g.unlock();
      to_echo.notify_one();
      g.lock();
      to_main.wait(g, [&] { return pong.has_value(); });
      v = *pong;
      pong.reset();
    }
    echo.join();
    benchmark::DoNotOptimize(v);
  }
  s.SetItemsProcessed(s.iterations() * ROUND_TRIPS);
}
BENCHMARK(channel_rendezvous_tavo)
    ->Name("channel_rendezvous_round_trip/tavo")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(channel_rendezvous_condvars)
    ->Name("channel_rendezvous_round_trip/peer_condvars")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Eight threads summing slices of a borrowed array, joined at the end.
constexpr int SCOPE_THREADS = 8;
const std::vector<u64>& numbers() {
  static const std::vector<u64> v = [] {
    std::vector<u64> n(1 << 16);
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = i * 2654435761u;
    return n;
  }();
  return v;
}
u64 slice_sum(const std::vector<u64>& v, int part) {
  const std::size_t len = v.size() / SCOPE_THREADS;
  u64 sum = 0;
  for (std::size_t i = part * len; i < (part + 1) * len; ++i) sum += v[i];
  return sum;
}

void scope_eight_threads_tavo(benchmark::State& s) {
  const auto& v = numbers();
  for (auto _ : s) {
    u64 sums[SCOPE_THREADS];
    tavo::thread::scope([&](tavo::thread::Scope& sc) {
      for (int t = 0; t < SCOPE_THREADS; ++t) (void)sc.spawn([&, t] { sums[t] = slice_sum(v, t); });
    });
    benchmark::DoNotOptimize(sums);
  }
}
void scope_eight_threads_jthread(benchmark::State& s) {
  const auto& v = numbers();
  for (auto _ : s) {
    u64 sums[SCOPE_THREADS];
    {
      std::jthread threads[SCOPE_THREADS];
      for (int t = 0; t < SCOPE_THREADS; ++t)
        threads[t] = std::jthread([&, t] { sums[t] = slice_sum(v, t); });
    }
    benchmark::DoNotOptimize(sums);
  }
}
BENCHMARK(scope_eight_threads_tavo)->Name("scope_eight_threads/tavo")->UseRealTime();
BENCHMARK(scope_eight_threads_jthread)->Name("scope_eight_threads/peer_jthread")->UseRealTime();

} // namespace
