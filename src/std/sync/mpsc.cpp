// Channel wake-up tokens and the blocked-sender queue. A token pair shares one reference-counted
// record of the waiting thread and a "woken" flag; only the signal that flips the flag unparks.
#include <atomic>
#include <tavo/boxed.hpp>
#include <tavo/sync/mpsc.hpp>
#include <tavo/thread.hpp>
#include <tavo/time.hpp>

namespace tavo::sync::mpsc {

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

} // namespace sync_queue

} // namespace tavo::sync::mpsc
