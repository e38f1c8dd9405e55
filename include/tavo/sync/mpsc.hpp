// layer: std
// The blocking pieces of message channels: the receive errors with their texts, the wake-up
// token pair a blocked side waits on (SignalToken wakes the thread that holds the WaitToken, at
// most once), and the intrusive queue of blocked senders. Channels themselves are not built.
#pragma once

#include <optional>
#include <utility>

#include <tavo/fmt.hpp>

namespace tavo::time {
class Instant;
}

namespace tavo::sync::mpsc {

// The sending half is gone and nothing is left to receive.
class RecvError {
 public:
  Str description() const noexcept { return "receiving on a closed channel"; }
  friend fmt::Result fmt_display(const RecvError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  friend fmt::Result fmt_debug(const RecvError&, fmt::Formatter& f) {
    return f.write_str("RecvError");
  }
  friend constexpr bool operator==(RecvError, RecvError) noexcept { return true; }
};

class TryRecvError {
 public:
  enum Kind : unsigned char { Empty = 0, Disconnected = 1 };
  constexpr TryRecvError(Kind k) noexcept : kind_(k) {}
  constexpr Kind kind() const noexcept { return kind_; }
  Str description() const noexcept {
    return kind_ == Empty ? Str("receiving on an empty channel")
                          : Str("receiving on a closed channel");
  }
  friend fmt::Result fmt_display(const TryRecvError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  friend fmt::Result fmt_debug(const TryRecvError& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Empty ? "Empty" : "Disconnected");
  }
  friend constexpr bool operator==(TryRecvError, TryRecvError) noexcept = default;

 private:
  Kind kind_;
};

class RecvTimeoutError {
 public:
  enum Kind : unsigned char { Timeout = 0, Disconnected = 1 };
  constexpr RecvTimeoutError(Kind k) noexcept : kind_(k) {}
  constexpr RecvTimeoutError(RecvError) noexcept : kind_(Disconnected) {}
  constexpr Kind kind() const noexcept { return kind_; }
  Str description() const noexcept {
    return kind_ == Timeout ? Str("timed out waiting on channel")
                            : Str("channel is empty and sending half is closed");
  }
  friend fmt::Result fmt_display(const RecvTimeoutError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  friend fmt::Result fmt_debug(const RecvTimeoutError& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Timeout ? "Timeout" : "Disconnected");
  }
  friend constexpr bool operator==(RecvTimeoutError, RecvTimeoutError) noexcept = default;

 private:
  Kind kind_;
};

// Why a blocked send did not complete.
class Failure {
 public:
  enum Kind : unsigned char { Empty = 0, Disconnected = 1 };
  constexpr Failure(Kind k) noexcept : kind_(k) {}
  constexpr Kind kind() const noexcept { return kind_; }
  friend fmt::Result fmt_debug(const Failure& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Empty ? "Empty" : "Disconnected");
  }
  friend constexpr bool operator==(Failure, Failure) noexcept = default;

 private:
  Kind kind_;
};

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

// Blocked senders, first in first out. Nodes belong to the blocked threads; the queue only links
// them.
class TAVO_API Queue {
 public:
  // Gives the node a fresh token pair and appends it; the caller waits on the result.
  blocking::WaitToken enqueue(Node* node);
  // The oldest node's token, unlinked; none for an empty queue. A node without a token panics
  // with "called `Option::unwrap()` on a `None` value".
  std::optional<blocking::SignalToken> dequeue();
  bool is_empty() const noexcept { return head_ == nullptr; }

 private:
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

} // namespace sync_queue

} // namespace tavo::sync::mpsc
