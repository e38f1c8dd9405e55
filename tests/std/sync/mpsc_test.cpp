// Channel pieces: error texts, wake-up tokens across threads, the blocked-sender queue.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <tavo/string.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/time.hpp>

namespace {

using namespace tavo::literals;
namespace mpsc = tavo::sync::mpsc;

// Checks the parts a channel is built from rather than a whole channel. Error values go through
// show, which copies the formatted text into a std::string, and are compared with fixed wordings.
// A token pair has a waiting half and a signalling half, which are raced, timed out and woken
// across threads. The queue test joins the two ideas: enqueue hands back the waiting half, and
// dequeue takes the signalling half out of the caller's node.
template <class... A>
std::string show(const A&... a) {
  return std::string(tavo::format(a...).view());
}

TEST(Mpsc, ErrorTexts) {
  const mpsc::RecvError recv;
  const mpsc::TryRecvError empty(mpsc::TryRecvError::Empty),
      closed(mpsc::TryRecvError::Disconnected);
  const mpsc::RecvTimeoutError timeout(mpsc::RecvTimeoutError::Timeout),
      gone(mpsc::RecvTimeoutError::Disconnected);
  const struct {
    std::string display, debug, description;
    const char *want_display, *want_debug;
  } cases[] = {
      {show("{}"_f, recv), show("{:?}"_f, recv), std::string(recv.description().view()),
       "receiving on a closed channel", "RecvError"},
      {show("{}"_f, empty), show("{:?}"_f, empty), std::string(empty.description().view()),
       "receiving on an empty channel", "Empty"},
      {show("{}"_f, closed), show("{:?}"_f, closed), std::string(closed.description().view()),
       "receiving on a closed channel", "Disconnected"},
      {show("{}"_f, timeout), show("{:?}"_f, timeout), std::string(timeout.description().view()),
       "timed out waiting on channel", "Timeout"},
      {show("{}"_f, gone), show("{:?}"_f, gone), std::string(gone.description().view()),
       "channel is empty and sending half is closed", "Disconnected"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.display, c.want_display);
    EXPECT_EQ(c.description, c.want_display);
    EXPECT_EQ(c.debug, c.want_debug);
  }
  // The text has 29 characters, so right-aligning it in 31 puts two spaces in front.
  EXPECT_EQ(show("[{:>31}]"_f, recv), "[  receiving on a closed channel]");
  EXPECT_EQ(mpsc::RecvTimeoutError(recv), gone);
  EXPECT_EQ(empty.kind(), 0);
  EXPECT_EQ(gone.kind(), 1);
  EXPECT_EQ(show("{:?} {:?}"_f, mpsc::Failure(mpsc::Failure::Empty),
                 mpsc::Failure(mpsc::Failure::Disconnected)),
            "Empty Disconnected");
}

TEST(Mpsc, TokensWakeTheWaiterOnce) {
  for (int round = 0; round < 200; ++round) {
    auto [wait, signal] = mpsc::blocking::tokens();
    std::atomic<int> wins{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 2; ++i)
      ts.emplace_back([&, s = signal] {
        if (s.signal()) wins.fetch_add(1);
      });
    // This may return after the first signal, while the other thread has yet to call; both are
    // joined before wins is read.
    std::move(wait).wait();
    for (auto& t : ts) t.join();
    EXPECT_EQ(wins.load(), 1);
    // The single wake-up is spent, so a late signal wins nothing.
    EXPECT_FALSE(signal.signal());
  }
}

TEST(Mpsc, WaitMaxUntil) {
  {
    auto [wait, signal] = mpsc::blocking::tokens();
    EXPECT_FALSE(std::move(wait).wait_max_until(tavo::time::Instant::now()));
  }
  {
    auto [wait, signal] = mpsc::blocking::tokens();
    std::thread t([s = signal] { s.signal(); });
    // The deadline is an hour off, so a true result comes from the signal, whether it was sent
    // before or during the wait.
    const auto end = tavo::time::Instant::now() + tavo::time::Duration::from_secs(3600);
    EXPECT_TRUE(std::move(wait).wait_max_until(end));
    t.join();
  }
}

TEST(Mpsc, QueueIsFirstInFirstOut) {
  mpsc::sync_queue::Queue q;
  EXPECT_FALSE(q.dequeue().has_value());
  mpsc::sync_queue::Node a, b, c;
  std::vector<mpsc::blocking::WaitToken> waits;
  // The queue links the caller's own nodes through next, so they must stay alive while queued.
  for (auto* n : {&a, &b, &c}) waits.push_back(q.enqueue(n));
  EXPECT_EQ(a.next, &b);
  for (auto* n : {&a, &b, &c}) {
    auto t = q.dequeue();
    ASSERT_TRUE(t.has_value());
    // Dequeuing empties the node's token and unlinks it.
    EXPECT_FALSE(n->token.has_value());
    EXPECT_EQ(n->next, nullptr);
    EXPECT_TRUE(t->signal()); // each node had its own pair
  }
  EXPECT_TRUE(q.is_empty());
  EXPECT_FALSE(q.dequeue().has_value());
  for (auto& w : waits) std::move(w).wait(); // all signalled: none blocks
}

} // namespace
