// layer: std
// Message channels between threads: many senders, one receiver.
//   channel<T>()          unbounded: (Sender<T>, Receiver<T>); a send never blocks.
//   sync_channel<T>(n)    bounded at n values: (SyncSender<T>, Receiver<T>); a send blocks while
//                         the channel is full; n = 0 is a rendezvous (a send completes only when
//                         the receiver takes the value; try_send succeeds only if it is waiting).
// Senders are copyable (each copy counts as a sender) and may be used from several threads at
// once; a moved-from sender or receiver is empty and panics when used ("sending on a moved-from
// sender", "receiving on a moved-from receiver"). The receiver sees the channel disconnected
// once every sender is gone and every value queued before has been received; senders see it
// disconnected once the receiver is gone, and get their value back in the error (moved, never
// copied). Values still queued when the receiver goes are destroyed then, exactly once. There is
// no poisoning: a value whose move panics inside send, or a sender destroyed by a panic, leaves
// the channel usable by everyone else.
// A send or receive that can complete at once makes no system call and takes no lock that a
// sleeping thread holds or waits for; only a side that must wait registers, sleeps through the
// wake-up tokens below and the parker of its thread, and is woken by the side that makes progress.
//
// Also here: the receive errors with their texts, the wake-up token pair a blocked side waits on
// (SignalToken wakes the thread that holds the WaitToken, at most once), and the intrusive queue
// of blocked threads.
#pragma once

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/boxed.hpp>
#include <tavo/detail/atomic.hpp>
#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>
#include <tavo/time.hpp>

namespace tavo::thread {
TAVO_API void yield_now() noexcept;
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

// The send side's errors: the value comes back, moved. Debug forms do not show it.
template <class T>
class SendError {
 public:
  explicit SendError(T value) : value_(std::move(value)) {}
  T into_inner() && { return std::move(value_); }
  const T& get_ref() const noexcept { return value_; }
  Str description() const noexcept { return "sending on a closed channel"; }
  friend fmt::Result fmt_display(const SendError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  friend fmt::Result fmt_debug(const SendError&, fmt::Formatter& f) {
    return f.write_str("SendError { .. }");
  }

 private:
  T value_;
};

template <class T>
class TrySendError {
 public:
  enum Kind : unsigned char { Full = 0, Disconnected = 1 };
  TrySendError(Kind k, T value) : kind_(k), value_(std::move(value)) {}
  TrySendError(SendError<T> e) : kind_(Disconnected), value_(std::move(e).into_inner()) {}
  Kind kind() const noexcept { return kind_; }
  T into_inner() && { return std::move(value_); }
  const T& get_ref() const noexcept { return value_; }
  Str description() const noexcept {
    return kind_ == Full ? Str("sending on a full channel") : Str("sending on a closed channel");
  }
  friend fmt::Result fmt_display(const TrySendError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  friend fmt::Result fmt_debug(const TrySendError& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Full ? "Full(..)" : "Disconnected(..)");
  }

 private:
  Kind kind_;
  T value_;
};

template <class T>
class Sender;
template <class T>
class SyncSender;
template <class T>
class Receiver;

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

// What every flavour shares: the sender count, and the two sides (all senders, the receiver)
// whose last one frees the channel.
struct Counts {
  Atomic<usize> senders{1};
  Atomic<usize> sides{2};
};

template <class C>
void release_side(C* c) {
  if (c->sides.fetch_sub(1, __ATOMIC_ACQ_REL) == 1) (void)Box<C>::from_raw(c);
}

// Destroys a slot's value and finishes the receiver's step, also when moving the value out
// panics.
template <class T, class Done>
struct TakeGuard {
  T* value;
  Done done;
  ~TakeGuard() {
    if (value) value->~T();
    done();
  }
};

// Publishes a claimed slot as a hole when moving the value in panics, so that the receiver
// passes over it instead of waiting for it.
template <class Publish>
struct HoleGuard {
  Publish publish;
  bool armed = true;
  ~HoleGuard() {
    if (armed) publish();
  }
};

// The sleeping loop of the receiver of a queue flavour (list, array).
template <class C, class F>
Pop receive(C* c, F&& take, const time::Instant* deadline, bool block) {
  for (;;) {
    const Pop p = c->pop(take);
    if (p != Pop::Empty || !block) return p;
    if (deadline && time::Instant::now() >= *deadline) return Pop::Timeout;
    c->receiver.sleep([](const void* x) { return static_cast<const C*>(x)->can_receive(); }, c,
                      deadline);
  }
}

// --- Unbounded: a linked list of blocks of slots ------------------------------------------
// Positions count in steps of 2 (bit 0 of the tail marks a departed receiver); each block holds
// 31 slots and a 32nd position that means "the next block is being linked". A sender claims a
// position by compare-and-swap on the tail, the one that claims a block's last slot links the
// next block, and a slot is published by its state word. The receiver alone moves the head.
inline constexpr usize LIST_LAP = 32;
inline constexpr usize LIST_CAP = 31;
inline constexpr usize LIST_SHIFT = 1;
inline constexpr usize LIST_MARK = 1;
inline constexpr usize SLOT_WRITTEN = 1;
inline constexpr usize SLOT_HOLE = 2;

template <class T>
struct ListSlot {
  Atomic<usize> state{0};
  alignas(T) unsigned char bytes[sizeof(T)];
  T* value() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
};

template <class T>
struct ListBlock {
  Atomic<ListBlock*> next{nullptr};
  ListSlot<T> slots[LIST_CAP];
};

template <class T>
struct ListChan : Counts {
  using Block = ListBlock<T>;

  ListChan() : tail_block(std::move(Box<Block>::make()).into_raw()), head_block(tail_block.load()) {}
  ListChan(const ListChan&) = delete;
  ~ListChan() {
    // The receiver drained the queue when it left; only its current block is left.
    for (Block* b = head_block; b;) {
      Block* next = b->next.load(__ATOMIC_ACQUIRE);
      (void)Box<Block>::from_raw(b);
      b = next;
    }
  }

  // A tail sitting on a block's 32nd position is the next block's first.
  static usize settled(usize t) noexcept {
    t &= ~LIST_MARK;
    if (((t >> LIST_SHIFT) % LIST_LAP) == LIST_CAP) t += usize(1) << LIST_SHIFT;
    return t;
  }

  // False when the receiver is gone; the value stays with the caller.
  bool push(T& v) {
    Backoff backoff;
    Box<Block> next_block;
    usize t = tail.load(__ATOMIC_ACQUIRE);
    Block* block = tail_block.load(__ATOMIC_ACQUIRE);
    for (;;) {
      if (t & LIST_MARK) return false;
      const usize offset = (t >> LIST_SHIFT) % LIST_LAP;
      if (offset == LIST_CAP) {
        backoff.snooze();
        t = tail.load(__ATOMIC_ACQUIRE);
        block = tail_block.load(__ATOMIC_ACQUIRE);
        continue;
      }
      if (offset + 1 == LIST_CAP && !next_block) next_block = Box<Block>::make();
      if (tail.compare_exchange(t, t + (usize(1) << LIST_SHIFT), __ATOMIC_SEQ_CST)) {
        if (offset + 1 == LIST_CAP) {
          Block* nb = std::move(next_block).into_raw();
          tail_block.store(nb, __ATOMIC_RELEASE);
          tail.fetch_add(usize(1) << LIST_SHIFT, __ATOMIC_RELEASE);
          block->next.store(nb, __ATOMIC_RELEASE);
        }
        ListSlot<T>& slot = block->slots[offset];
        auto publish = [&slot] { slot.state.store(SLOT_WRITTEN | SLOT_HOLE, __ATOMIC_RELEASE); };
        HoleGuard<decltype(publish)> hole{publish};
        ::new (static_cast<void*>(slot.bytes)) T(std::move(v));
        hole.armed = false;
        slot.state.store(SLOT_WRITTEN, __ATOMIC_RELEASE);
        receiver.notify_one();
        return true;
      }
      block = tail_block.load(__ATOMIC_ACQUIRE);
      backoff.spin();
    }
  }

  void advance() noexcept {
    const usize offset = (head >> LIST_SHIFT) % LIST_LAP;
    head += usize(1) << LIST_SHIFT;
    if (offset + 1 == LIST_CAP) {
      // Linked before the last slot was published.
      Block* next = head_block->next.load(__ATOMIC_ACQUIRE);
      (void)Box<Block>::from_raw(head_block);
      head_block = next;
      head += usize(1) << LIST_SHIFT;
    }
  }

  template <class F>
  Pop pop(F& take) {
    Backoff backoff;
    for (;;) {
      ListSlot<T>& slot = head_block->slots[(head >> LIST_SHIFT) % LIST_LAP];
      const usize state = slot.state.load(__ATOMIC_ACQUIRE);
      if (state & SLOT_WRITTEN) {
        if (state & SLOT_HOLE) {
          advance();
          continue;
        }
        auto done = [this] { advance(); };
        TakeGuard<T, decltype(done)> g{slot.value(), done};
        take(std::move(*slot.value()));
        return Pop::Value;
      }
      if (settled(tail.load(__ATOMIC_SEQ_CST)) == head) {
        if (senders.load(__ATOMIC_SEQ_CST) != 0) return Pop::Empty;
        // Every value of the departed senders is visible now: one more look.
        if (settled(tail.load(__ATOMIC_ACQUIRE)) == head) return Pop::Disconnected;
        continue;
      }
      backoff.snooze(); // claimed, not yet written
    }
  }

  bool can_receive() const noexcept {
    return settled(tail.load(__ATOMIC_SEQ_CST)) != head || senders.load(__ATOMIC_SEQ_CST) == 0;
  }

  void drop_sender() {
    if (senders.fetch_sub(1, __ATOMIC_SEQ_CST) == 1) {
      receiver.notify_all();
      release_side(this);
    }
  }
  void drop_receiver() {
    tail.fetch_or(LIST_MARK, __ATOMIC_SEQ_CST);
    auto discard = [](T&&) {};
    while (pop(discard) == Pop::Value) {
    }
    release_side(this);
  }

  // Senders' line: the tail, its block, and the receiver's sleep list they look at after a send.
  alignas(64) Atomic<usize> tail{0};
  Atomic<Block*> tail_block;
  WaitList receiver;
  // The receiver's own.
  alignas(64) usize head = 0;
  Block* head_block;
};

// --- Bounded: a ring of slots with stamps -------------------------------------------------
// A position is a lap and an index (lap in the bits above `mark_bit`); a slot's stamp is the
// position at which it may next be written (free) or read (stamp = position + 1). The tail's
// `mark_bit` marks a departed receiver.
template <class T>
struct ArraySlot {
  explicit ArraySlot(usize s) noexcept : stamp(s) {}
  Atomic<usize> stamp;
  bool hole = false;
  alignas(T) unsigned char bytes[sizeof(T)];
  T* value() noexcept { return std::launder(reinterpret_cast<T*>(bytes)); }
};

inline usize next_power_of_two(usize n) noexcept {
  return n <= 1 ? 1 : usize(1) << (64 - __builtin_clzll(n - 1));
}

template <class T>
struct ArrayChan : Counts {
  using Slot = ArraySlot<T>;

  explicit ArrayChan(usize capacity)
      : cap(capacity), mark_bit(next_power_of_two(capacity + 1)), one_lap(mark_bit * 2) {
    auto layout = alloc::Layout::array<Slot>(cap);
    if (layout.is_err() || cap > (usize(1) << 60)) [[unlikely]]
      panicking::panic("capacity overflow", TAVO_HERE());
    buffer = static_cast<Slot*>(__tavo_alloc(layout->size(), layout->align()));
    if (!buffer) alloc::handle_alloc_error(*layout);
    for (usize i = 0; i < cap; ++i) ::new (static_cast<void*>(buffer + i)) Slot(i);
  }
  ArrayChan(const ArrayChan&) = delete;
  ~ArrayChan() {
    for (usize i = 0; i < cap; ++i) buffer[i].~Slot();
    __tavo_dealloc(buffer, cap * sizeof(Slot), alignof(Slot));
  }

  usize next_position(usize pos) const noexcept {
    const usize index = pos & (mark_bit - 1);
    return index + 1 < cap ? pos + 1 : (pos & ~(one_lap - 1)) + one_lap;
  }

  enum class Push : unsigned char { Sent, Full, Disconnected };

  Push push(T& v) {
    Backoff backoff;
    usize t = tail.load(__ATOMIC_RELAXED);
    for (;;) {
      if (t & mark_bit) return Push::Disconnected;
      Slot& slot = buffer[t & (mark_bit - 1)];
      const usize stamp = slot.stamp.load(__ATOMIC_ACQUIRE);
      if (stamp == t) {
        if (tail.compare_exchange(t, next_position(t), __ATOMIC_SEQ_CST)) {
          const usize written = t + 1;
          auto publish = [&slot, written] {
            slot.hole = true;
            slot.stamp.store(written, __ATOMIC_RELEASE);
          };
          HoleGuard<decltype(publish)> hole{publish};
          ::new (static_cast<void*>(slot.bytes)) T(std::move(v));
          hole.armed = false;
          slot.hole = false;
          slot.stamp.store(written, __ATOMIC_RELEASE);
          receiver.notify_one();
          return Push::Sent;
        }
        backoff.spin();
      } else if (stamp + one_lap == t + 1) {
        // The slot still holds the value of the previous lap: full, unless it is being taken.
        if (head.load(__ATOMIC_SEQ_CST) + one_lap == t) return Push::Full;
        backoff.spin();
        t = tail.load(__ATOMIC_RELAXED);
      } else {
        backoff.snooze();
        t = tail.load(__ATOMIC_RELAXED);
      }
    }
  }

  template <class F>
  Pop pop(F& take) {
    Backoff backoff;
    for (;;) {
      const usize h = head.load(__ATOMIC_RELAXED);
      Slot& slot = buffer[h & (mark_bit - 1)];
      const usize stamp = slot.stamp.load(__ATOMIC_ACQUIRE);
      if (stamp == h + 1) {
        auto done = [this, &slot, h] {
          slot.stamp.store(h + one_lap, __ATOMIC_RELEASE);
          head.store(next_position(h), __ATOMIC_SEQ_CST);
          senders_waiting.notify_one();
        };
        if (slot.hole) {
          TakeGuard<T, decltype(done)> g{nullptr, done};
          continue;
        }
        TakeGuard<T, decltype(done)> g{slot.value(), done};
        take(std::move(*slot.value()));
        return Pop::Value;
      }
      if (stamp == h) {
        if ((tail.load(__ATOMIC_SEQ_CST) & ~mark_bit) == h) {
          if (senders.load(__ATOMIC_SEQ_CST) != 0) return Pop::Empty;
          if ((tail.load(__ATOMIC_ACQUIRE) & ~mark_bit) == h) return Pop::Disconnected;
          continue;
        }
        backoff.snooze(); // claimed, not yet written
      } else {
        backoff.snooze();
      }
    }
  }

  bool can_receive() const noexcept {
    return (tail.load(__ATOMIC_SEQ_CST) & ~mark_bit) != head.load(__ATOMIC_RELAXED) ||
           senders.load(__ATOMIC_SEQ_CST) == 0;
  }
  bool can_send() const noexcept {
    const usize t = tail.load(__ATOMIC_SEQ_CST);
    return (t & mark_bit) || head.load(__ATOMIC_SEQ_CST) + one_lap != t;
  }

  void drop_sender() {
    if (senders.fetch_sub(1, __ATOMIC_SEQ_CST) == 1) {
      receiver.notify_all();
      release_side(this);
    }
  }
  void drop_receiver() {
    tail.fetch_or(mark_bit, __ATOMIC_SEQ_CST);
    senders_waiting.notify_all();
    auto discard = [](T&&) {};
    while (pop(discard) == Pop::Value) {
    }
    release_side(this);
  }

  const usize cap, mark_bit, one_lap;
  Slot* buffer;
  alignas(64) Atomic<usize> tail{0};
  WaitList receiver;
  alignas(64) Atomic<usize> head{0};
  WaitList senders_waiting;
};

// --- Rendezvous: a hand-off under a short lock ---------------------------------------------
// Nothing completes without the other side, so both wait for each other: a sender queues a node
// pointing at its value, a receiver waits with a place for one.
template <class T>
struct ZeroChan : Counts {
  struct SendNode : sync_queue::Node {
    T* value = nullptr;
    bool taken = false;
  };
  struct RecvWaiter {
    std::optional<T>* place;
    std::optional<blocking::SignalToken> token;
    bool done = false;
  };

  // Into the waiting receiver, under the lock; false (value kept) when there is none.
  bool hand_over(T& v, SpinGuard& g) {
    RecvWaiter* r = receiver_waiting;
    if (!r) return false;
    r->place->emplace(std::move(v));
    r->done = true;
    receiver_waiting = nullptr;
    blocking::SignalToken t = std::move(*r->token);
    g.unlock();
    t.signal();
    return true;
  }

  enum class Push : unsigned char { Sent, Full, Disconnected };

  Push push(T& v, bool block) {
    SpinGuard g(lock);
    if (receiver_gone) return Push::Disconnected;
    if (hand_over(v, g)) return Push::Sent;
    if (!block) return Push::Full;
    SendNode node;
    node.value = &v;
    blocking::WaitToken w = senders_waiting.enqueue(&node);
    g.unlock();
    // Woken only once dequeued: by the receiver that took the value, or by its departure. The
    // waker's signal orders its writes to the node before the wake-up.
    std::move(w).wait();
    return node.taken ? Push::Sent : Push::Disconnected;
  }

  template <class F>
  Pop pop(F& take, const time::Instant* deadline, bool block) {
    for (;;) {
      std::optional<std::pair<blocking::WaitToken, blocking::SignalToken>> pair;
      if (block) pair.emplace(blocking::tokens());
      std::optional<T> place;
      RecvWaiter me{&place, std::nullopt};
      {
        SpinGuard g(lock);
        if (auto* n = static_cast<SendNode*>(senders_waiting.front())) {
          take(std::move(*n->value));
          n->taken = true;
          std::optional<blocking::SignalToken> t = senders_waiting.dequeue();
          g.unlock();
          t->signal();
          return Pop::Value;
        }
        if (senders.load(__ATOMIC_SEQ_CST) == 0) return Pop::Disconnected;
        if (!block) return Pop::Empty;
        if (deadline && time::Instant::now() >= *deadline) return Pop::Timeout;
        me.token.emplace(std::move(pair->second));
        receiver_waiting = &me;
      }
      const bool woke = deadline ? std::move(pair->first).wait_max_until(*deadline)
                                 : (std::move(pair->first).wait(), true);
      {
        SpinGuard g(lock);
        if (receiver_waiting == &me) receiver_waiting = nullptr;
      }
      if (me.done) {
        take(std::move(*place));
        return Pop::Value;
      }
      if (!woke) return Pop::Timeout;
    }
  }

  void drop_sender() {
    if (senders.fetch_sub(1, __ATOMIC_SEQ_CST) == 1) {
      std::optional<blocking::SignalToken> t;
      {
        SpinGuard g(lock);
        if (receiver_waiting) {
          t = std::move(receiver_waiting->token);
          receiver_waiting = nullptr;
        }
      }
      if (t) t->signal();
      release_side(this);
    }
  }
  void drop_receiver() {
    sync_queue::Queue woken;
    {
      SpinGuard g(lock);
      receiver_gone = true;
      woken = senders_waiting;
      senders_waiting = sync_queue::Queue();
    }
    while (auto t = woken.dequeue()) t->signal();
    release_side(this);
  }

  SpinLock lock;
  bool receiver_gone = false;
  sync_queue::Queue senders_waiting;
  RecvWaiter* receiver_waiting = nullptr;
};

enum class Flavor : unsigned char { List, Array, Zero };

struct Access;

[[noreturn]] TAVO_API TAVO_COLD void moved_from_sender(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD void moved_from_receiver(const Location& loc);

} // namespace detail

// The sending half of an unbounded channel.
template <class T>
class Sender {
 public:
  Sender(const Sender& o) noexcept : chan_(o.chan_) {
    if (chan_) chan_->senders.fetch_add(1, __ATOMIC_RELAXED);
  }
  Sender(Sender&& o) noexcept : chan_(std::exchange(o.chan_, nullptr)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(chan_, o.chan_);
    return *this;
  }
  ~Sender() {
    if (chan_) chan_->drop_sender();
  }

  // Queues the value; it comes back in the error when the receiver is gone. Never blocks.
  Result<void, SendError<T>> send(T value, TAVO_CALLER_PARAMS) const {
    if (!chan_) [[unlikely]]
      detail::moved_from_sender(TAVO_CALLER);
    if (chan_->push(value)) [[likely]]
      return {};
    return Err(SendError<T>(std::move(value)));
  }

  friend fmt::Result fmt_debug(const Sender&, fmt::Formatter& f) {
    return f.write_str("Sender { .. }");
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(detail::ListChan<T>* c) noexcept : chan_(c) {}
  detail::ListChan<T>* chan_;
};

// The sending half of a bounded channel (also a rendezvous channel).
template <class T>
class SyncSender {
 public:
  SyncSender(const SyncSender& o) noexcept : array_(o.array_), zero_(o.zero_) {
    if (array_) array_->senders.fetch_add(1, __ATOMIC_RELAXED);
    if (zero_) zero_->senders.fetch_add(1, __ATOMIC_RELAXED);
  }
  SyncSender(SyncSender&& o) noexcept
      : array_(std::exchange(o.array_, nullptr)), zero_(std::exchange(o.zero_, nullptr)) {}
  SyncSender& operator=(SyncSender o) noexcept {
    std::swap(array_, o.array_);
    std::swap(zero_, o.zero_);
    return *this;
  }
  ~SyncSender() {
    if (array_) array_->drop_sender();
    if (zero_) zero_->drop_sender();
  }

  // Waits while the channel is full (on a rendezvous channel: until the receiver takes the
  // value); the value comes back in the error when the receiver is gone, also to a sender that
  // was waiting.
  Result<void, SendError<T>> send(T value, TAVO_CALLER_PARAMS) const {
    if (array_) [[likely]] {
      for (;;) {
        const auto r = array_->push(value);
        if (r == detail::ArrayChan<T>::Push::Sent) [[likely]]
          return {};
        if (r == detail::ArrayChan<T>::Push::Disconnected) break;
        array_->senders_waiting.sleep(
            [](const void* c) {
              return static_cast<const detail::ArrayChan<T>*>(c)->can_send();
            },
            array_, nullptr);
      }
    } else {
      if (!zero_) [[unlikely]]
        detail::moved_from_sender(TAVO_CALLER);
      if (zero_->push(value, true) == detail::ZeroChan<T>::Push::Sent) return {};
    }
    return Err(SendError<T>(std::move(value)));
  }

  // Sends only if that needs no waiting: Full (value back) when the channel is full, or, on a
  // rendezvous channel, when the receiver is not waiting.
  Result<void, TrySendError<T>> try_send(T value, TAVO_CALLER_PARAMS) const {
    unsigned char r;
    if (array_) [[likely]] {
      r = static_cast<unsigned char>(array_->push(value));
    } else {
      if (!zero_) [[unlikely]]
        detail::moved_from_sender(TAVO_CALLER);
      r = static_cast<unsigned char>(zero_->push(value, false));
    }
    if (r == 0) return {};
    return Err(TrySendError<T>(r == 1 ? TrySendError<T>::Full : TrySendError<T>::Disconnected,
                               std::move(value)));
  }

  friend fmt::Result fmt_debug(const SyncSender&, fmt::Formatter& f) {
    return f.write_str("SyncSender { .. }");
  }

 private:
  template <class U>
  friend std::pair<SyncSender<U>, Receiver<U>> sync_channel(usize bound);
  SyncSender() noexcept = default;
  detail::ArrayChan<T>* array_ = nullptr;
  detail::ZeroChan<T>* zero_ = nullptr;
};

// The receiving half: one per channel. It may move to another thread; it is not to be used from
// two threads at once.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&& o) noexcept
      : chan_(std::exchange(o.chan_, nullptr)), flavor_(o.flavor_) {}
  Receiver& operator=(Receiver&& o) noexcept {
    Receiver old(std::move(*this));
    chan_ = std::exchange(o.chan_, nullptr);
    flavor_ = o.flavor_;
    return *this;
  }
  Receiver(const Receiver&) = delete;
  ~Receiver() {
    if (!chan_) return;
    switch (flavor_) {
      case detail::Flavor::List:
        static_cast<detail::ListChan<T>*>(chan_)->drop_receiver();
        break;
      case detail::Flavor::Array:
        static_cast<detail::ArrayChan<T>*>(chan_)->drop_receiver();
        break;
      case detail::Flavor::Zero:
        static_cast<detail::ZeroChan<T>*>(chan_)->drop_receiver();
        break;
    }
  }

  // Waits for a value; RecvError once the channel is empty and every sender is gone.
  Result<T, RecvError> recv(TAVO_CALLER_PARAMS) const {
    std::optional<T> out;
    if (receive(out, nullptr, true, TAVO_CALLER) == detail::Pop::Value) return std::move(*out);
    return Err(RecvError());
  }
  // A value if one is there now: Empty, or Disconnected once empty with every sender gone.
  Result<T, TryRecvError> try_recv(TAVO_CALLER_PARAMS) const {
    std::optional<T> out;
    switch (receive(out, nullptr, false, TAVO_CALLER)) {
      case detail::Pop::Value:
        return std::move(*out);
      case detail::Pop::Disconnected:
        return Err(TryRecvError(TryRecvError::Disconnected));
      default:
        return Err(TryRecvError(TryRecvError::Empty));
    }
  }
  // Waits at most `timeout`: Timeout is returned no earlier than that. A timeout past what an
  // Instant can hold waits like recv.
  Result<T, RecvTimeoutError> recv_timeout(time::Duration timeout, TAVO_CALLER_PARAMS) const {
    const std::optional<time::Instant> end = time::Instant::now().checked_add(timeout);
    return wait_until(end ? &*end : nullptr, TAVO_CALLER);
  }
  // Waits until `deadline`: Timeout is returned no earlier than that.
  Result<T, RecvTimeoutError> recv_deadline(time::Instant deadline, TAVO_CALLER_PARAMS) const {
    return wait_until(&deadline, TAVO_CALLER);
  }

  // Values as they come, waiting for each; ends when the channel is disconnected.
  class Iter : public iter::NextRange<Iter, T> {
   public:
    explicit Iter(const Receiver& r) noexcept : r_(&r) {}
    std::optional<T> next() { return r_->recv().ok(); }

   private:
    const Receiver* r_;
  };
  // The values there now, without waiting.
  class TryIter : public iter::NextRange<TryIter, T> {
   public:
    explicit TryIter(const Receiver& r) noexcept : r_(&r) {}
    std::optional<T> next() { return r_->try_recv().ok(); }

   private:
    const Receiver* r_;
  };
  Iter iter() const noexcept { return Iter(*this); }
  TryIter try_iter() const noexcept { return TryIter(*this); }

  friend fmt::Result fmt_debug(const Receiver&, fmt::Formatter& f) {
    return f.write_str("Receiver { .. }");
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  template <class U>
  friend std::pair<SyncSender<U>, Receiver<U>> sync_channel(usize bound);
  friend struct detail::Access;
  Receiver(void* c, detail::Flavor f) noexcept : chan_(c), flavor_(f) {}

  Result<T, RecvTimeoutError> wait_until(const time::Instant* deadline, const Location& loc) const {
    std::optional<T> out;
    switch (receive(out, deadline, true, loc)) {
      case detail::Pop::Value:
        return std::move(*out);
      case detail::Pop::Disconnected:
        return Err(RecvTimeoutError(RecvTimeoutError::Disconnected));
      default:
        return Err(RecvTimeoutError(RecvTimeoutError::Timeout));
    }
  }

  detail::Pop receive(std::optional<T>& out, const time::Instant* deadline, bool block,
                      const Location& loc) const {
    if (!chan_) [[unlikely]]
      detail::moved_from_receiver(loc);
    auto take = [&out](T&& v) { out.emplace(std::move(v)); };
    switch (flavor_) {
      case detail::Flavor::List:
        return detail::receive(static_cast<detail::ListChan<T>*>(chan_), take, deadline, block);
      case detail::Flavor::Array:
        return detail::receive(static_cast<detail::ArrayChan<T>*>(chan_), take, deadline, block);
      default:
        return static_cast<detail::ZeroChan<T>*>(chan_)->pop(take, deadline, block);
    }
  }

  void* chan_;
  detail::Flavor flavor_;
};

namespace detail {
// Test seam: whether the receiver, or some sender, is registered to sleep on the channel.
struct Access {
  template <class T>
  static bool receiver_asleep(const Receiver<T>& r) {
    switch (r.flavor_) {
      case Flavor::List:
        return static_cast<ListChan<T>*>(r.chan_)->receiver.sleeping() != 0;
      case Flavor::Array:
        return static_cast<ArrayChan<T>*>(r.chan_)->receiver.sleeping() != 0;
      default: {
        auto* c = static_cast<ZeroChan<T>*>(r.chan_);
        SpinGuard g(c->lock);
        return c->receiver_waiting != nullptr;
      }
    }
  }
  template <class T>
  static bool sender_asleep(const Receiver<T>& r) {
    if (r.flavor_ == Flavor::Array)
      return static_cast<ArrayChan<T>*>(r.chan_)->senders_waiting.sleeping() != 0;
    if (r.flavor_ == Flavor::Zero) {
      auto* c = static_cast<ZeroChan<T>*>(r.chan_);
      SpinGuard g(c->lock);
      return c->senders_waiting.front() != nullptr;
    }
    return false;
  }
};
} // namespace detail

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto* c = std::move(Box<detail::ListChan<T>>::make()).into_raw();
  return {Sender<T>(c), Receiver<T>(c, detail::Flavor::List)};
}

// `bound` values fit before a send waits; 0 makes a rendezvous channel.
template <class T>
std::pair<SyncSender<T>, Receiver<T>> sync_channel(usize bound) {
  SyncSender<T> s;
  if (bound == 0) {
    auto* c = std::move(Box<detail::ZeroChan<T>>::make()).into_raw();
    s.zero_ = c;
    return {std::move(s), Receiver<T>(c, detail::Flavor::Zero)};
  }
  auto* c = std::move(Box<detail::ArrayChan<T>>::make(bound)).into_raw();
  s.array_ = c;
  return {std::move(s), Receiver<T>(c, detail::Flavor::Array)};
}

} // namespace tavo::sync::mpsc
