// Channel wake-up tokens, the queue of blocked threads, and the sleeping side of channels: the
// one place where a channel operation that cannot complete at once registers and parks. A token
// pair shares one reference-counted record of the waiting thread and a "woken" flag; only the
// signal that flips the flag unparks.
#include <atomic>
#include <tavo/boxed.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/thread.hpp>
#include <tavo/time.hpp>

namespace tavo::inline TAVO_ABI::sync::mpsc {

namespace blocking {

namespace detail {
struct TokenInner {
  explicit TokenInner(thread::Thread t) : thread(std::move(t)) {}
  thread::Thread thread;
  std::atomic<bool> woken{false};
  // One reference for each token of the pair.
  std::atomic<usize> refs{2};
};
} // namespace detail

namespace {
// Accepts null, as left by a consumed token. The last holder frees the record; acq_rel makes the
// other holders' writes visible to it first.
void release(detail::TokenInner* i) {
  if (i && i->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    (void)Box<detail::TokenInner>::from_raw(i);
}
} // namespace

std::pair<WaitToken, SignalToken> tokens() {
  auto* inner = Box<detail::TokenInner>::make(thread::current()).into_raw();
  return {WaitToken(inner), SignalToken(inner)};
}

SignalToken::SignalToken(const SignalToken& o) noexcept : inner_(o.inner_) {
  // Relaxed is enough: o's own reference keeps the record alive.
  if (inner_) inner_->refs.fetch_add(1, std::memory_order_relaxed);
}
SignalToken::~SignalToken() {
  release(inner_);
}

// True only for the call that flips woken; later calls, also through copies, return false and do
// not unpark.
bool SignalToken::signal() const {
  bool expected = false;
  const bool won = inner_->woken.compare_exchange_strong(expected, true, std::memory_order_seq_cst);
  if (won) inner_->thread.unpark();
  return won;
}

WaitToken::~WaitToken() {
  release(inner_);
}

// Loops because park may return without a signal. Consumes the token: its reference is released
// here and inner_ becomes null.
void WaitToken::wait() && {
  while (!inner_->woken.load(std::memory_order_seq_cst)) thread::park();
  release(std::exchange(inner_, nullptr));
}

bool WaitToken::is_signalled() const noexcept {
  return inner_->woken.load(std::memory_order_acquire);
}

// False means the deadline passed with no signal seen. The reference stays until the destructor.
bool WaitToken::wait_max_until(time::Instant end) && {
  while (!inner_->woken.load(std::memory_order_seq_cst)) {
    const time::Instant now = time::Instant::now();
    if (now >= end) return false;
    // Recomputed on each pass: woken early after 2 ms of 5, it parks for the remaining 3.
    thread::park_timeout(end - now);
  }
  return true;
}

} // namespace blocking

namespace sync_queue {

// Links the caller's node without copying it, so the node must stay alive until it is dequeued.
blocking::WaitToken Queue::enqueue(Node* node) {
  auto [wait, signal] = blocking::tokens();
  node->token = std::move(signal);
  node->next = nullptr;
  if (tail_ == nullptr)
    head_ = node;
  else
    tail_->next = node;
  tail_ = node;
  return std::move(wait);
}

std::optional<blocking::SignalToken> Queue::dequeue() {
  Node* node = head_;
  if (node == nullptr) return std::nullopt;
  head_ = node->next;
  // Without this, the next enqueue would append to the removed node.
  if (head_ == nullptr) tail_ = nullptr;
  node->next = nullptr;
  if (!node->token) [[unlikely]]
    option::expect_failed(panic_messages::OPTION_UNWRAP_NONE, TAVO_HERE());
  auto t = std::move(node->token);
  node->token.reset();
  return t;
}

bool Queue::remove(Node* node) noexcept {
  Node* prev = nullptr;
  for (Node* n = head_; n; prev = n, n = n->next) {
    if (n != node) continue;
    (prev ? prev->next : head_) = n->next;
    if (tail_ == n) tail_ = prev;
    n->next = nullptr;
    return true;
  }
  return false;
}

} // namespace sync_queue

namespace detail {

void SpinLock::lock_contended() noexcept {
  // Held for a few instructions only: spin briefly, then let the holder run.
  for (unsigned spins = 0;; ++spins) {
    if (word_.load(__ATOMIC_RELAXED) == 0 && word_.exchange(1, __ATOMIC_ACQUIRE) == 0) return;
    if (spins < 64)
      __builtin_ia32_pause();
    else
      thread::yield_now();
  }
}

bool WaitList::sleep(bool (*ready)(const void*), const void* ctx, const time::Instant* deadline) {
  sync_queue::Node node;
  std::optional<blocking::WaitToken> wait;
  {
    SpinGuard g(lock_);
    wait.emplace(queue_.enqueue(&node));
    // Sequentially consistent, like the notifier's change: see the class comment.
    sleepers_.fetch_add(1, __ATOMIC_SEQ_CST);
  }
  bool woke = true;
  const bool slept = !ready(ctx);
  if (slept) woke = wait_for(std::move(*wait), deadline);
  bool still_queued;
  {
    SpinGuard g(lock_);
    still_queued = queue_.remove(&node);
    if (still_queued) sleepers_.fetch_sub(1, __ATOMIC_SEQ_CST);
  }
  // A wake-up that reached this thread after it had decided not to sleep (or had timed out) may
  // have been meant for the progress this thread does not use: hand it on.
  if (!still_queued && (!slept || !woke)) wake_one();
  return woke;
}

bool wait_for(blocking::WaitToken&& w, const time::Instant* deadline) {
  for (unsigned i = 0; i < 256; ++i) {
    if (w.is_signalled()) return true;
    __builtin_ia32_pause();
  }
  if (deadline) return std::move(w).wait_max_until(*deadline);
  std::move(w).wait();
  return true;
}

void WaitList::wake_one() {
  std::optional<blocking::SignalToken> t;
  {
    SpinGuard g(lock_);
    t = queue_.dequeue();
    if (t) sleepers_.fetch_sub(1, __ATOMIC_SEQ_CST);
  }
  if (t) t->signal();
}

void WaitList::wake_all() {
  // One node at a time under the lock: a node left linked outside it could be unlinked and
  // freed by its thread (after a time-out) while this walk still reads it.
  for (;;) {
    std::optional<blocking::SignalToken> t;
    {
      SpinGuard g(lock_);
      t = queue_.dequeue();
      if (!t) return;
      sleepers_.fetch_sub(1, __ATOMIC_SEQ_CST);
    }
    t->signal();
  }
}

void moved_from_sender(const Location& loc) {
  panicking::panic("sending on a moved-from sender", loc);
}
void moved_from_receiver(const Location& loc) {
  panicking::panic("receiving on a moved-from receiver", loc);
}

} // namespace detail

} // namespace tavo::sync::mpsc
