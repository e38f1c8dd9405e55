// Channels: delivery across threads, disconnection from either side, the rendezvous, time-outs,
// values destroyed exactly once and never copied, the error texts, and a value whose move panics.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tavo/string.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/thread/spawn.hpp>
#include <tavo/time.hpp>

#include "std/panic_support.hpp"
#include "std/process_support.hpp"

namespace {

using namespace tavo::literals;
namespace mpsc = tavo::sync::mpsc;
using tavo::time::Duration;
using tavo::time::Instant;

// Under a memory or thread checker the delivery tests move fewer values.
constexpr bool SANITIZED = TAVO_TEST_MEMORY_CHECKER;

template <class... A>
std::string show(const A&... a) {
  return std::string(tavo::format(a...).view());
}

// Waits (yielding, no sleep) until `cond` holds: a thread has registered to sleep.
template <class F>
void until(F cond) {
  while (!cond()) std::this_thread::yield();
}

// The three flavours behind one face, so that each case runs on all of them.
enum class Kind { Unbounded, Bounded, Rendezvous };
const char* name(Kind k) {
  return k == Kind::Unbounded ? "unbounded" : k == Kind::Bounded ? "bounded" : "rendezvous";
}

template <class T>
struct AnySender {
  std::optional<mpsc::Sender<T>> a;
  std::optional<mpsc::SyncSender<T>> s;
  tavo::Result<void, mpsc::SendError<T>> send(T v) const {
    return a ? a->send(std::move(v)) : s->send(std::move(v));
  }
};

template <class T>
std::pair<AnySender<T>, mpsc::Receiver<T>> make(Kind k, tavo::usize bound = 4) {
  if (k == Kind::Unbounded) {
    auto [tx, rx] = mpsc::channel<T>();
    return {AnySender<T>{std::move(tx), std::nullopt}, std::move(rx)};
  }
  auto [tx, rx] = mpsc::sync_channel<T>(k == Kind::Bounded ? bound : 0);
  return {AnySender<T>{std::nullopt, std::move(tx)}, std::move(rx)};
}

constexpr Kind KINDS[] = {Kind::Unbounded, Kind::Bounded, Kind::Rendezvous};

// Every value received once, each sender's values in the order sent.
void exact_delivery(Kind kind, tavo::usize bound, int producers, std::uint64_t per_producer) {
  SCOPED_TRACE(name(kind));
  auto [tx, rx] = make<std::uint64_t>(kind, bound);
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p)
    threads.emplace_back([p, per_producer, tx = tx] {
      for (std::uint64_t i = 0; i < per_producer; ++i)
        ASSERT_TRUE(tx.send((std::uint64_t(p) << 32) | i).is_ok());
    });
  tx = {}; // only the producers' copies are left
  std::vector<std::uint64_t> next(producers, 0);
  std::uint64_t received = 0;
  for (;;) {
    auto r = rx.recv();
    if (r.is_err()) break;
    const std::uint64_t p = *r >> 32, i = *r & 0xffffffff;
    ASSERT_LT(p, std::uint64_t(producers));
    ASSERT_EQ(i, next[p]) << "producer " << p;
    ++next[p];
    ++received;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(received, producers * per_producer);
  for (auto n : next) EXPECT_EQ(n, per_producer);
}

TEST(Channel, ExactDeliveryFromEightProducers) {
  const std::uint64_t n = SANITIZED ? 20000 : 1000000;
  exact_delivery(Kind::Unbounded, 0, 8, n);
  exact_delivery(Kind::Bounded, 1024, 8, n / 10);
  exact_delivery(Kind::Bounded, 1, 8, n / 100);
  exact_delivery(Kind::Rendezvous, 0, 8, n / 1000);
}

TEST(Channel, QueuedValuesComeBeforeTheDisconnection) {
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<int>(k, 8);
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(tx.send(i).is_ok());
    tx = {};
    std::vector<int> got;
    for (int v : rx.iter()) got.push_back(v);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rx.try_recv().error(), mpsc::TryRecvError::Disconnected);
    EXPECT_EQ(rx.recv().error(), mpsc::RecvError());
    EXPECT_EQ(rx.recv_timeout(Duration::from_secs(1)).error(),
              mpsc::RecvTimeoutError::Disconnected);
  }
  // The unbounded channel over several of its blocks, and try_iter draining without waiting.
  auto [tx, rx] = mpsc::channel<int>();
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(tx.send(i).is_ok());
  std::vector<int> got = rx.try_iter().collect<std::vector<int>>();
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[i], i);
  EXPECT_EQ(rx.try_recv().error(), mpsc::TryRecvError::Empty);
}

TEST(Channel, TheLastSenderGoingWakesABlockedReceiver) {
  for (Kind k : KINDS) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<int>(k);
    auto copy = tx;
    std::thread t([&rx = rx] { EXPECT_EQ(rx.recv().error(), mpsc::RecvError()); });
    until([&rx = rx] { return mpsc::detail::Access::receiver_asleep(rx); });
    tx = {};   // one copy is left: still connected
    copy = {}; // the last
    t.join();
  }
}

TEST(Channel, TheReceiverGoingWakesABlockedSenderWithItsValue) {
  for (Kind k : {Kind::Bounded, Kind::Rendezvous}) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<std::unique_ptr<int>>(k, 1);
    if (k == Kind::Bounded) { // fill it
      ASSERT_TRUE(tx.send(std::make_unique<int>(1)).is_ok());
    }
    int* sent = nullptr;
    std::thread t([&tx = tx, &sent] {
      auto v = std::make_unique<int>(2);
      sent = v.get();
      auto r = tx.send(std::move(v));
      ASSERT_TRUE(r.is_err());
      std::unique_ptr<int> back = std::move(r).error().into_inner();
      EXPECT_EQ(back.get(), sent); // the same object, moved back
    });
    until([&rx = rx] { return mpsc::detail::Access::sender_asleep(rx); });
    { auto gone = std::move(rx); }
    t.join();
    EXPECT_EQ(tx.send(std::make_unique<int>(3)).error().into_inner().operator*(), 3);
  }
}

TEST(Channel, RendezvousHandsOverOnlyToAWaitingReceiver) {
  auto [tx, rx] = mpsc::sync_channel<int>(0);
  // Nobody waits: try_send gives the value back as Full.
  auto full = tx.try_send(5);
  ASSERT_TRUE(full.is_err());
  EXPECT_EQ(full.error().kind(), mpsc::TrySendError<int>::Full);
  EXPECT_EQ(std::move(full).error().into_inner(), 5);
  EXPECT_EQ(rx.try_recv().error(), mpsc::TryRecvError::Empty);

  // A waiting receiver takes a try_send at once.
  std::thread r([&rx = rx] { EXPECT_EQ(rx.recv().unwrap(), 6); });
  until([&rx = rx] { return mpsc::detail::Access::receiver_asleep(rx); });
  EXPECT_TRUE(tx.try_send(6).is_ok());
  r.join();

  // A send waits for the receiver: it has not completed while the sender sleeps unreceived.
  std::atomic<bool> sent{false};
  std::thread s([&tx = tx, &sent] {
    ASSERT_TRUE(tx.send(7).is_ok());
    sent.store(true);
  });
  until([&rx = rx] { return mpsc::detail::Access::sender_asleep(rx); });
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(rx.recv().unwrap(), 7);
  s.join();
  EXPECT_TRUE(sent.load());
}

TEST(Channel, BoundedTrySendReportsFullAndDisconnected) {
  auto [tx, rx] = mpsc::sync_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1).is_ok());
  EXPECT_TRUE(tx.try_send(2).is_ok());
  auto r = tx.try_send(3);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind(), mpsc::TrySendError<int>::Full);
  EXPECT_EQ(rx.recv().unwrap(), 1);
  EXPECT_TRUE(tx.try_send(3).is_ok()); // the freed slot is usable again, round the ring
  EXPECT_EQ(rx.recv().unwrap(), 2);
  EXPECT_EQ(rx.recv().unwrap(), 3);
  { auto gone = std::move(rx); }
  auto d = tx.try_send(4);
  ASSERT_TRUE(d.is_err());
  EXPECT_EQ(d.error().kind(), mpsc::TrySendError<int>::Disconnected);
  EXPECT_EQ(std::move(d).error().into_inner(), 4);
}

TEST(Channel, TimeoutsReturnNotBeforeTheirDeadline) {
  const Duration wait = Duration::from_millis(20);
  for (Kind k : KINDS) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<int>(k);
    Instant start = Instant::now();
    EXPECT_EQ(rx.recv_timeout(wait).error(), mpsc::RecvTimeoutError::Timeout);
    EXPECT_GE(Instant::now() - start, wait);
    const Instant deadline = Instant::now() + wait;
    EXPECT_EQ(rx.recv_deadline(deadline).error(), mpsc::RecvTimeoutError::Timeout);
    EXPECT_GE(Instant::now(), deadline);
    // A deadline already past: no wait, still Timeout.
    EXPECT_EQ(rx.recv_deadline(start).error(), mpsc::RecvTimeoutError::Timeout);
  }
}

TEST(Channel, TimeoutsPastWhatAnInstantHoldsWaitLikeRecv) {
  for (Kind k : KINDS) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<int>(k);
    std::thread t([tx = std::move(tx)] { ASSERT_TRUE(tx.send(9).is_ok()); });
    EXPECT_EQ(rx.recv_timeout(Duration::MAX).unwrap(), 9);
    t.join(); // the thread's sender is gone now
    EXPECT_EQ(rx.recv_timeout(Duration::MAX).error(), mpsc::RecvTimeoutError::Disconnected);
    EXPECT_EQ(rx.recv_timeout(Duration::from_secs(~std::uint64_t(0) / 2)).error(),
              mpsc::RecvTimeoutError::Disconnected);
  }
}

// Counts the values of each id alive, and copies (there must be none).
struct Counted {
  static inline std::map<int, int> ALIVE;
  static inline int COPIES = 0;
  int id;
  explicit Counted(int i) : id(i) { ++ALIVE[id]; }
  Counted(Counted&& o) noexcept : id(o.id) { ++ALIVE[id]; }
  Counted(const Counted& o) : id(o.id) {
    ++ALIVE[id];
    ++COPIES;
  }
  Counted& operator=(Counted&&) = delete;
  ~Counted() { --ALIVE[id]; }
  static int total() {
    int n = 0;
    for (auto& [id, c] : ALIVE) {
      EXPECT_GE(c, 0) << "id " << id << " destroyed more often than made";
      n += c;
    }
    return n;
  }
};

TEST(Channel, StrandedValuesAreDestroyedOnceWhenTheReceiverGoes) {
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    SCOPED_TRACE(name(k));
    Counted::ALIVE.clear();
    {
      auto [tx, rx] = make<Counted>(k, 8);
      const int n = k == Kind::Unbounded ? 70 : 8; // several list blocks; a full ring
      for (int i = 0; i < n; ++i) ASSERT_TRUE(tx.send(Counted(i)).is_ok());
      { auto got = rx.recv().unwrap(); } // one out, destroyed here
      EXPECT_EQ(Counted::total(), n - 1);
      { auto gone = std::move(rx); }
      EXPECT_EQ(Counted::total(), 0);
      for (auto& [id, c] : Counted::ALIVE) EXPECT_EQ(c, 0) << id;
      // After the receiver: the value comes back, and is destroyed by its new owner only.
      auto r = tx.send(Counted(1000));
      EXPECT_EQ(Counted::ALIVE[1000], 1);
    }
    EXPECT_EQ(Counted::total(), 0);
    EXPECT_EQ(Counted::COPIES, 0);
  }
  // Values queued when both sides go in the other order.
  {
    auto [tx, rx] = mpsc::channel<Counted>();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(tx.send(Counted(i)).is_ok());
    tx = mpsc::channel<Counted>().first; // the original sender goes first
    EXPECT_EQ(Counted::total(), 40);
  }
  EXPECT_EQ(Counted::total(), 0);
  EXPECT_EQ(Counted::COPIES, 0);
}

TEST(Channel, ErrorTextsAndDebugForms) {
  const mpsc::SendError<int> send(1);
  const mpsc::TrySendError<int> full(mpsc::TrySendError<int>::Full, 2),
      closed(mpsc::TrySendError<int>::Disconnected, 3);
  const struct {
    std::string display, debug, description;
    const char *want_display, *want_debug;
  } cases[] = {
      {show("{}"_f, send), show("{:?}"_f, send), std::string(send.description().view()),
       "sending on a closed channel", "SendError { .. }"},
      {show("{}"_f, full), show("{:?}"_f, full), std::string(full.description().view()),
       "sending on a full channel", "Full(..)"},
      {show("{}"_f, closed), show("{:?}"_f, closed), std::string(closed.description().view()),
       "sending on a closed channel", "Disconnected(..)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.display, c.want_display);
    EXPECT_EQ(c.description, c.want_display);
    EXPECT_EQ(c.debug, c.want_debug);
  }
  EXPECT_EQ(show("[{:>28}]"_f, send), "[ sending on a closed channel]");
  const mpsc::TrySendError<int> from(mpsc::SendError<int>(4));
  EXPECT_EQ(from.kind(), mpsc::TrySendError<int>::Disconnected);
  EXPECT_EQ(from.get_ref(), 4);

  auto [tx, rx] = mpsc::channel<int>();
  auto [stx, srx] = mpsc::sync_channel<int>(1);
  EXPECT_EQ(show("{:?} {:?} {:?}"_f, tx, stx, rx),
            "Sender { .. } SyncSender { .. } Receiver { .. }");
  { auto gone = std::move(rx); }
  auto r = tx.send(5);
  EXPECT_EQ(show("{:?}"_f, r), "Err(SendError { .. })");
  EXPECT_EQ(tavo::test::panic_message([&] { std::move(r).unwrap(); }),
            "called `Result::unwrap()` on an `Err` value: SendError { .. }");
}

TEST(Channel, MovedFromHalvesPanicWhenUsed) {
  auto [tx, rx] = mpsc::channel<int>();
  auto [stx, srx] = mpsc::sync_channel<int>(0);
  auto tx2 = std::move(tx);
  auto stx2 = std::move(stx);
  auto rx2 = std::move(rx);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_EQ(tavo::test::panic_message([&tx = tx] { (void)tx.send(1); }),
            "sending on a moved-from sender");
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_EQ(tavo::test::panic_message([&stx = stx] { (void)stx.try_send(1); }),
            "sending on a moved-from sender");
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_EQ(tavo::test::panic_message([&rx = rx] { (void)rx.try_recv(); }),
            "receiving on a moved-from receiver");
  // Assigning a receiver to itself keeps its channel.
  auto& same = rx2;
  rx2 = std::move(same);
  ASSERT_TRUE(tx2.send(2).is_ok());
  EXPECT_EQ(rx2.recv().unwrap(), 2);
  // A moved-from sender counts for nothing: the copy of it is empty too.
  auto empty = tx;
  tx2 = std::move(empty);
  EXPECT_EQ(rx2.recv().error(), mpsc::RecvError());
}

// Panics (a Tavo panic) on the n-th move from now, when armed with n.
struct Fragile {
  static inline int MOVES_LEFT = -1;
  int v;
  explicit Fragile(int x) : v(x) {}
  Fragile(Fragile&& o) : v(o.v) {
    if (MOVES_LEFT > 0 && --MOVES_LEFT == 0)
      tavo::panicking::panic("moving a fragile value", TAVO_HERE());
  }
};

TEST(Channel, AMovePanickingInsideSendLeavesTheChannelUsable) {
  for (Kind k : {Kind::Unbounded, Kind::Bounded}) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<Fragile>(k, 4);
    ASSERT_TRUE(tx.send(Fragile(1)).is_ok());
    // The first move is into send's parameter, the second into the channel.
    Fragile::MOVES_LEFT = 2;
    EXPECT_EQ(tavo::test::panic_message([&tx = tx] { (void)tx.send(Fragile(2)); }),
              "moving a fragile value");
    EXPECT_EQ(Fragile::MOVES_LEFT, 0);
    ASSERT_TRUE(tx.send(Fragile(3)).is_ok());
    EXPECT_EQ(rx.recv().unwrap().v, 1);
    EXPECT_EQ(rx.recv().unwrap().v, 3); // the broken send left no value and no stuck slot
    EXPECT_EQ(rx.try_recv().error(), mpsc::TryRecvError::Empty);
  }
  // A panic while the receiver moves the value out of the channel: the slot is still released.
  auto [tx, rx] = mpsc::sync_channel<Fragile>(1);
  ASSERT_TRUE(tx.send(Fragile(4)).is_ok());
  Fragile::MOVES_LEFT = 1;
  EXPECT_EQ(tavo::test::panic_message([&rx = rx] { (void)rx.recv(); }), "moving a fragile value");
  ASSERT_TRUE(tx.try_send(Fragile(5)).is_ok());
  EXPECT_EQ(rx.recv().unwrap().v, 5);
}

TEST(Channel, ASenderDestroyedByAPanicDisconnectsCleanly) {
  for (Kind k : KINDS) {
    SCOPED_TRACE(name(k));
    auto [tx, rx] = make<int>(k, 4);
    tavo::panic::set_hook([](const tavo::PanicInfo&) {});
    auto h = tavo::thread::spawn([tx = std::move(tx)] {
      if (tx.a) (void)tx.send(1);
      tavo::panicking::panic("worker failed", TAVO_HERE());
    });
    if (k == Kind::Unbounded) {
      EXPECT_EQ(rx.recv().unwrap(), 1);
    }
    EXPECT_EQ(rx.recv().error(), mpsc::RecvError());
    EXPECT_TRUE(std::move(h).join().is_err());
    (void)tavo::panic::take_hook();
  }
}

// The fast paths from outside: between the markers, sends and receives that can complete at
// once make no system call at all: no futex (no lock a sleeper could hold, no wake-up), no
// yielding.
TEST(Channel, UncontendedSendsAndReceivesMakeNoSystemCall) {
  if (!tavo::test::strace_works()) GTEST_SKIP() << "strace cannot trace here";
  const std::string log =
      ::testing::TempDir() + "channel_calls_" + std::to_string(getpid()) + ".log";
  const std::string cmd =
      tavo::test::traced_command(log, tavo::test::program_path("channel_calls") + " >/dev/null");
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(log);
  std::string line;
  int state = 0, calls = 0, futexes = 0;
  while (std::getline(in, line)) {
    if (line.find("\"begin\\n\"") != std::string::npos) {
      state = 1;
    } else if (line.find("\"end\\n\"") != std::string::npos) {
      state = 2;
    } else if (state == 1) {
      // A sanitizer's allocator maps memory of its own (freed blocks wait in quarantine), so
      // there only futex calls count. Elsewhere the allocator may still grow its heap as blocks
      // of slots are made, which depends on the C library, not on the channel.
      const bool futex = line.find("futex(") != std::string::npos;
      if (!futex && SANITIZED) continue;
      bool heap = false;
      for (const char* call : {"brk(", "mmap(", "munmap(", "mremap(", "madvise(", "mprotect("})
        heap = heap || line.rfind(call, 0) == 0 ||
               line.find(std::string(" ") + call) != std::string::npos;
      if (heap) continue;
      ++calls;
      if (futex) ++futexes;
      if (calls <= 5) ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(state, 2) << "markers not found in " << log;
  EXPECT_EQ(futexes, 0);
  EXPECT_EQ(calls, 0);
  std::remove(log.c_str());
}

TEST(Mpsc, QueueRemovesANodeAnywhere) {
  mpsc::sync_queue::Queue q;
  mpsc::sync_queue::Node a, b, c, d;
  std::vector<mpsc::blocking::WaitToken> waits;
  for (auto* n : {&a, &b, &c}) waits.push_back(q.enqueue(n));
  EXPECT_TRUE(q.remove(&b)); // middle
  EXPECT_FALSE(q.remove(&b));
  EXPECT_FALSE(q.remove(&d)); // never queued
  EXPECT_TRUE(q.remove(&c));  // tail: the next enqueue appends after a
  waits.push_back(q.enqueue(&d));
  EXPECT_EQ(q.front(), &a);
  EXPECT_EQ(a.next, &d);
  EXPECT_TRUE(q.remove(&a)); // head
  EXPECT_EQ(q.front(), &d);
  EXPECT_TRUE(q.remove(&d));
  EXPECT_TRUE(q.is_empty());
  waits.push_back(q.enqueue(&a));
  EXPECT_EQ(q.front(), &a);
}

} // namespace
