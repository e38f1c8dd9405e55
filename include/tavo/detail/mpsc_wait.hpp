// layer: std
// The sleeping side of channels, compiled once in the library: the wake-up token pair a blocked
// side waits on (SignalToken wakes the thread that holds the WaitToken, at most once), the
// intrusive queue of blocked threads, and the wait list a channel side registers on when it
// cannot complete at once. Included by tavo/sync/mpsc.hpp.
#pragma once

#include <optional>
#include <utility>

#include <tavo/detail/atomic.hpp>
#include <tavo/time.hpp>

namespace tavo::inline TAVO_ABI::thread {
TAVO_API void yield_now() noexcept;
}

namespace tavo::inline TAVO_ABI::sync::mpsc {

namespace blocking {

namespace detail {
struct TokenInner;
}

// Wakes the thread that made the token pair.
class TAVO_API SignalToken {
 public:
  SignalToken(SignalToken&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  SignalToken& operator=(SignalToken o) noexcept {
    std::swap(inner_, o.inner_);
    return *this;
  }
  SignalToken(const SignalToken& o) noexcept;
  ~SignalToken();
  // True for the one call that wins the wake-up (and unparks the waiter).
  bool signal() const;

 private:
  friend std::pair<class WaitToken, SignalToken> tokens();
  explicit SignalToken(detail::TokenInner* i) noexcept : inner_(i) {}
  detail::TokenInner* inner_;
};

class TAVO_API WaitToken {
 public:
  WaitToken(WaitToken&& o) noexcept : inner_(std::exchange(o.inner_, nullptr)) {}
  WaitToken& operator=(WaitToken&&) = delete;
  ~WaitToken();
  // Parks until signalled; consumes the token.
  void wait() &&;
  // Parks until signalled (true) or until `end` has passed (false).
  bool wait_max_until(time::Instant end) &&;
  // Whether the signal has come; never blocks.
  bool is_signalled() const noexcept;

 private:
  friend std::pair<WaitToken, SignalToken> tokens();
  explicit WaitToken(detail::TokenInner* i) noexcept : inner_(i) {}
  detail::TokenInner* inner_;
};

// A pair for the calling thread.
TAVO_API std::pair<WaitToken, SignalToken> tokens();

} // namespace blocking

namespace sync_queue {

struct Node {
  std::optional<blocking::SignalToken> token;
  Node* next = nullptr;
};

// Blocked threads, first in first out. Nodes belong to the blocked threads; the queue only links
// them.
class TAVO_API Queue {
 public:
  // Gives the node a fresh token pair and appends it; the caller waits on the result.
  blocking::WaitToken enqueue(Node* node);
  // The oldest node's token, unlinked; none for an empty queue. A node without a token panics
  // with "called `Option::unwrap()` on a `None` value".
  std::optional<blocking::SignalToken> dequeue();
  // Unlinks `node` wherever it is; false when it is not queued (it was dequeued already).
  bool remove(Node* node) noexcept;
  Node* front() const noexcept { return head_; }
  bool is_empty() const noexcept { return head_ == nullptr; }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

} // namespace sync_queue

namespace detail {

using tavo::detail::Atomic;

// Guards the few instructions that link or unlink a sleeping thread; never held while waiting.
class TAVO_API SpinLock {
 public:
  void lock() noexcept {
    if (word_.exchange(1, __ATOMIC_ACQUIRE) != 0) lock_contended();
  }
  void unlock() noexcept { word_.store(0, __ATOMIC_RELEASE); }

 private:
  void lock_contended() noexcept;
  Atomic<unsigned> word_{0};
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& l) noexcept : l_(&l) { l.lock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;
  ~SpinGuard() { unlock(); }
  void unlock() noexcept {
    if (l_) std::exchange(l_, nullptr)->unlock();
  }

 private:
  SpinLock* l_;
};

// Waiting for a racing thread to finish a step it has claimed (a sender between claiming a slot
// and writing it): a few pauses, then yielding the processor.
class Backoff {
 public:
  void spin() noexcept {
    for (unsigned i = 0; i < (1u << step_); ++i) __builtin_ia32_pause();
    if (step_ < 6) ++step_;
  }
  void snooze() noexcept {
    if (step_ <= 6) {
      for (unsigned i = 0; i < (1u << step_); ++i) __builtin_ia32_pause();
      ++step_;
    } else {
      thread::yield_now();
    }
  }
  // Spun long enough (about 130 pauses) that a wait should register and sleep instead.
  bool spun_out() const noexcept { return step_ >= 7; }

 private:
  unsigned step_ = 0;
};

// The threads asleep on one side of a channel. A side that made progress possible (queued a
// value, freed a slot, left) calls notify_*: one load when nobody sleeps. Both the sleeper's
// registration and the change the notifier made are sequentially consistent atomic operations,
// so either the sleeper's last look sees the change or the notifier sees the sleeper.
class TAVO_API WaitList {
 public:
  void notify_one() {
    if (sleepers_.load(__ATOMIC_SEQ_CST) != 0) wake_one();
  }
  void notify_all() {
    if (sleepers_.load(__ATOMIC_SEQ_CST) != 0) wake_all();
  }
  // Registers the calling thread, then sleeps unless ready(ctx) holds; returns false when
  // `deadline` (if any) passed first. Returns on any wake-up: the caller looks again.
  bool sleep(bool (*ready)(const void*), const void* ctx, const time::Instant* deadline);
  // How many threads are registered (tests wait for a thread to be asleep).
  usize sleeping() const noexcept { return sleepers_.load(__ATOMIC_SEQ_CST); }
  void wake_one();
  void wake_all();

 private:
  Atomic<usize> sleepers_{0};
  SpinLock lock_;
  sync_queue::Queue queue_;
};

enum class Pop : unsigned char { Value, Empty, Disconnected, Timeout };

// Waits for the token's signal, or until `deadline` (false then). The other side of a channel
// usually answers within a few hundred nanoseconds, far sooner than a parked thread is woken,
// so it looks for the signal a little while before parking.
TAVO_API bool wait_for(blocking::WaitToken&& w, const time::Instant* deadline);

} // namespace detail

} // namespace tavo::sync::mpsc
