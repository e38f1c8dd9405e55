// layer: std
// The three channel flavours behind tavo/sync/mpsc.hpp, templates over the value type: the
// unbounded list of blocks, the bounded ring, the rendezvous hand-off.
#pragma once

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/boxed.hpp>
#include <tavo/detail/mpsc_wait.hpp>

namespace tavo::inline TAVO_ABI::sync::mpsc::detail {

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
  Backoff backoff;
  for (;;) {
    const Pop p = c->pop(take);
    if (p != Pop::Empty || !block) return p;
    if (deadline && time::Instant::now() >= *deadline) return Pop::Timeout;
    // As a full channel for a sender: look again a few times before sleeping.
    if (!backoff.spun_out()) {
      backoff.snooze();
      continue;
    }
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

  ListChan()
      : tail_block(std::move(Box<Block>::make()).into_raw()), head_block(tail_block.load()) {}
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
    (void)wait_for(std::move(w), nullptr);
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
      const bool woke = wait_for(std::move(pair->first), deadline);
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
    // Safe outside the lock: a blocked sender leaves only once signalled, and dequeue has read
    // the node's link before that.
    while (auto t = woken.dequeue()) t->signal();
    release_side(this);
  }

  SpinLock lock;
  bool receiver_gone = false;
  sync_queue::Queue senders_waiting;
  RecvWaiter* receiver_waiting = nullptr;
};

enum class Flavor : unsigned char { List, Array, Zero };

} // namespace tavo::sync::mpsc::detail
