// layer: std
/// \file
/// \brief Message channels between threads: many senders, one receiver.
///
/// - `channel<T>()` is unbounded: it gives `(Sender<T>, Receiver<T>)`, and a send never blocks.
/// - `sync_channel<T>(n)` is bounded at `n` values: `(SyncSender<T>, Receiver<T>)`; a send
///   blocks while the channel is full. `n = 0` is a rendezvous: a send completes only when the
///   receiver takes the value, and `try_send` succeeds only if the receiver is waiting.
///
/// Senders are copyable (each copy counts as a sender) and may be used from several threads at
/// once; a moved-from sender or receiver is empty and panics when used ("sending on a
/// moved-from sender", "receiving on a moved-from receiver"). The receiver sees the channel
/// disconnected once every sender is gone and every value queued before has been received;
/// senders see it disconnected once the receiver is gone, and get their value back in the error
/// (moved, never copied). Values still queued when the receiver goes are destroyed then, exactly
/// once. There is no poisoning: a value whose move panics inside send, or a sender destroyed by
/// a panic, leaves the channel usable by everyone else.
///
/// A send or receive that can complete at once makes no system call and takes no lock that a
/// sleeping thread holds or waits for; only a side that must wait registers, sleeps on its
/// thread's parker, and is woken by the side that makes progress.
///
/// Example (examples/doc/sync_mpsc.cpp):
/// \include sync_mpsc.cpp
///
/// For compiled code, after the user API: `Failure`, why a blocked send did not complete. The
/// wake-up tokens a blocked side waits on and the queue of blocked threads (`mpsc::blocking`,
/// `mpsc::sync_queue`) come with this header from tavo/detail/mpsc_wait.hpp.
#pragma once

#include <optional>
#include <utility>

#include <tavo/detail/mpsc_flavors.hpp>
#include <tavo/detail/mpsc_wait.hpp>
#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>
#include <tavo/time.hpp>

namespace tavo::inline TAVO_ABI::sync::mpsc {

/// The receiving side's error: the channel is empty and every sender is gone.
class RecvError {
 public:
  /// "receiving on a closed channel".
  Str description() const noexcept { return "receiving on a closed channel"; }
  /// The description, padded.
  friend fmt::Result fmt_display(const RecvError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  /// `RecvError`.
  friend fmt::Result fmt_debug(const RecvError&, fmt::Formatter& f) {
    return f.write_str("RecvError");
  }
  /// Every `RecvError` equals every other.
  friend constexpr bool operator==(RecvError, RecvError) noexcept { return true; }
};

/// Why `try_recv` gave no value: nothing is queued (`Empty`), or nothing is queued and every sender
/// is gone (`Disconnected`).
class TryRecvError {
 public:
  /// The variants.
  enum Kind : unsigned char { Empty = 0, Disconnected = 1 };
  /// The error of kind `k`.
  constexpr TryRecvError(Kind k) noexcept : kind_(k) {}
  /// The variant.
  constexpr Kind kind() const noexcept { return kind_; }
  /// "receiving on an empty channel" or "receiving on a closed channel".
  Str description() const noexcept {
    return kind_ == Empty ? Str("receiving on an empty channel")
                          : Str("receiving on a closed channel");
  }
  /// The description, padded.
  friend fmt::Result fmt_display(const TryRecvError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  /// `Empty` or `Disconnected`.
  friend fmt::Result fmt_debug(const TryRecvError& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Empty ? "Empty" : "Disconnected");
  }
  /// Equal when of the same kind.
  friend constexpr bool operator==(TryRecvError, TryRecvError) noexcept = default;

 private:
  Kind kind_;
};

/// Why a receive with a time limit gave no value: the time ran out (`Timeout`), or the channel is
/// empty with every sender gone (`Disconnected`).
class RecvTimeoutError {
 public:
  /// The variants.
  enum Kind : unsigned char { Timeout = 0, Disconnected = 1 };
  /// The error of kind `k`.
  constexpr RecvTimeoutError(Kind k) noexcept : kind_(k) {}
  /// A `RecvError` is `Disconnected`.
  constexpr RecvTimeoutError(RecvError) noexcept : kind_(Disconnected) {}
  /// The variant.
  constexpr Kind kind() const noexcept { return kind_; }
  /// "timed out waiting on channel" or "channel is empty and sending half is closed".
  Str description() const noexcept {
    return kind_ == Timeout ? Str("timed out waiting on channel")
                            : Str("channel is empty and sending half is closed");
  }
  /// The description, padded.
  friend fmt::Result fmt_display(const RecvTimeoutError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  /// `Timeout` or `Disconnected`.
  friend fmt::Result fmt_debug(const RecvTimeoutError& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Timeout ? "Timeout" : "Disconnected");
  }
  /// Equal when of the same kind.
  friend constexpr bool operator==(RecvTimeoutError, RecvTimeoutError) noexcept = default;

 private:
  Kind kind_;
};

/// The sending side's error: the receiver is gone. The value comes back, moved; the Debug form
/// does not show it.
template <class T>
class SendError {
 public:
  /// Wraps the value that was not sent.
  explicit SendError(T value) : value_(std::move(value)) {}
  /// The value, taken back.
  T into_inner() && { return std::move(value_); }
  /// The value, borrowed.
  const T& get_ref() const noexcept { return value_; }
  /// "sending on a closed channel".
  Str description() const noexcept { return "sending on a closed channel"; }
  /// The description, padded.
  friend fmt::Result fmt_display(const SendError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  /// The Debug form. Shows `SendError { .. }`.
  friend fmt::Result fmt_debug(const SendError&, fmt::Formatter& f) {
    return f.write_str("SendError { .. }");
  }

 private:
  T value_;
};

/// Why `try_send` did not send: the channel is full, or a rendezvous channel's receiver is not
/// waiting (`Full`), or the receiver is gone (`Disconnected`). The value comes back, moved.
template <class T>
class TrySendError {
 public:
  /// The variants.
  enum Kind : unsigned char { Full = 0, Disconnected = 1 };
  /// The error of kind `k`, holding the value.
  TrySendError(Kind k, T value) : kind_(k), value_(std::move(value)) {}
  /// A `SendError` is `Disconnected`, with its value.
  TrySendError(SendError<T> e) : kind_(Disconnected), value_(std::move(e).into_inner()) {}
  /// The variant.
  Kind kind() const noexcept { return kind_; }
  /// The value, taken back.
  T into_inner() && { return std::move(value_); }
  /// The value, borrowed.
  const T& get_ref() const noexcept { return value_; }
  /// "sending on a full channel" or "sending on a closed channel".
  Str description() const noexcept {
    return kind_ == Full ? Str("sending on a full channel") : Str("sending on a closed channel");
  }
  /// The description, padded.
  friend fmt::Result fmt_display(const TrySendError& e, fmt::Formatter& f) {
    return f.pad(e.description());
  }
  /// `Full(..)` or `Disconnected(..)`.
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

struct Access;

[[noreturn]] TAVO_API TAVO_COLD void moved_from_sender(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD void moved_from_receiver(const Location& loc);

} // namespace detail

/// The sending half of an unbounded channel. Copies are further senders of the same channel; the
/// channel disconnects for the receiver when the last one goes.
template <class T>
class Sender {
 public:
  /// Another sender of the same channel.
  Sender(const Sender& o) noexcept : chan_(o.chan_) {
    if (chan_) chan_->senders.fetch_add(1, __ATOMIC_RELAXED);
  }
  /// Takes over `o`'s place; `o` is empty afterwards and panics when used.
  Sender(Sender&& o) noexcept : chan_(std::exchange(o.chan_, nullptr)) {}
  /// Becomes a sender of `o`'s channel, letting go of its own.
  Sender& operator=(Sender o) noexcept {
    std::swap(chan_, o.chan_);
    return *this;
  }
  /// Lets go of the channel (the last sender disconnects it).
  ~Sender() {
    if (chan_) chan_->drop_sender();
  }

  /// Queues the value and returns at once; when the receiver is gone, the value comes back in the
  /// error. Panics with "sending on a moved-from sender" on an empty sender.
  Result<void, SendError<T>> send(T value, TAVO_CALLER_PARAMS) const {
    if (!chan_) [[unlikely]]
      detail::moved_from_sender(TAVO_CALLER);
    if (chan_->push(value)) [[likely]]
      return {};
    return Err(SendError<T>(std::move(value)));
  }

  /// The Debug form. Shows `Sender { .. }`.
  friend fmt::Result fmt_debug(const Sender&, fmt::Formatter& f) {
    return f.write_str("Sender { .. }");
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel();
  explicit Sender(detail::ListChan<T>* c) noexcept : chan_(c) {}
  detail::ListChan<T>* chan_;
};

/// The sending half of a bounded channel (also of a rendezvous channel). Copies are further senders
/// of the same channel.
template <class T>
class SyncSender {
 public:
  /// Another sender of the same channel.
  SyncSender(const SyncSender& o) noexcept : array_(o.array_), zero_(o.zero_) {
    if (array_) array_->senders.fetch_add(1, __ATOMIC_RELAXED);
    if (zero_) zero_->senders.fetch_add(1, __ATOMIC_RELAXED);
  }
  /// Takes over `o`'s place; `o` is empty afterwards and panics when used.
  SyncSender(SyncSender&& o) noexcept
      : array_(std::exchange(o.array_, nullptr)), zero_(std::exchange(o.zero_, nullptr)) {}
  /// Becomes a sender of `o`'s channel, letting go of its own.
  SyncSender& operator=(SyncSender o) noexcept {
    std::swap(array_, o.array_);
    std::swap(zero_, o.zero_);
    return *this;
  }
  /// Lets go of the channel (the last sender disconnects it).
  ~SyncSender() {
    if (array_) array_->drop_sender();
    if (zero_) zero_->drop_sender();
  }

  /// Waits while the channel is full (on a rendezvous channel: until the receiver takes the value);
  /// the value comes back in the error when the receiver is gone, also to a sender that was
  /// waiting. Panics with "sending on a moved-from sender" on an empty sender.
  Result<void, SendError<T>> send(T value, TAVO_CALLER_PARAMS) const {
    if (array_) [[likely]] {
      // A full channel often has room again within a few hundred nanoseconds: look again a few
      // times before registering to sleep, which would cost the receiver a wake-up.
      detail::Backoff backoff;
      for (;;) {
        const auto r = array_->push(value);
        if (r == detail::ArrayChan<T>::Push::Sent) [[likely]]
          return {};
        if (r == detail::ArrayChan<T>::Push::Disconnected) break;
        if (!backoff.spun_out()) {
          backoff.snooze();
          continue;
        }
        array_->senders_waiting.sleep(
            [](const void* c) { return static_cast<const detail::ArrayChan<T>*>(c)->can_send(); },
            array_, nullptr);
      }
    } else {
      if (!zero_) [[unlikely]]
        detail::moved_from_sender(TAVO_CALLER);
      if (zero_->push(value, true) == detail::ZeroChan<T>::Push::Sent) return {};
    }
    return Err(SendError<T>(std::move(value)));
  }

  /// Sends only if that needs no waiting: `Full` (value back) when the channel is full, or, on a
  /// rendezvous channel, when the receiver is not waiting; `Disconnected` (value back) when the
  /// receiver is gone. Panics with "sending on a moved-from sender" on an empty sender.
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

  /// The Debug form. Shows `SyncSender { .. }`.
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

/// The receiving half: one per channel. It may move to another thread; it is not to be used from
/// two threads at once. Destroying it disconnects the channel and destroys the values still
/// queued.
template <class T>
class Receiver {
 public:
  /// Takes over `o`'s channel; `o` is empty afterwards and panics when used.
  Receiver(Receiver&& o) noexcept : chan_(std::exchange(o.chan_, nullptr)), flavor_(o.flavor_) {}
  /// Lets go of this receiver's channel (disconnecting it) and takes over `o`'s.
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      Receiver old(std::move(*this));
      chan_ = std::exchange(o.chan_, nullptr);
      flavor_ = o.flavor_;
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  /// Disconnects the channel; values still queued are destroyed now.
  ~Receiver() {
    if (!chan_) return;
    switch (flavor_) {
    case detail::Flavor::List: static_cast<detail::ListChan<T>*>(chan_)->drop_receiver(); break;
    case detail::Flavor::Array: static_cast<detail::ArrayChan<T>*>(chan_)->drop_receiver(); break;
    case detail::Flavor::Zero: static_cast<detail::ZeroChan<T>*>(chan_)->drop_receiver(); break;
    }
  }

  /// Waits for a value; `RecvError` once the channel is empty and every sender is gone. Panics with
  /// "receiving on a moved-from receiver" on an empty receiver (as every receive does).
  Result<T, RecvError> recv(TAVO_CALLER_PARAMS) const {
    std::optional<T> out;
    if (receive(out, nullptr, true, TAVO_CALLER) == detail::Pop::Value) return std::move(*out);
    return Err(RecvError());
  }
  /// A value if one is there now: `Empty` otherwise, or `Disconnected` once empty with every sender
  /// gone.
  Result<T, TryRecvError> try_recv(TAVO_CALLER_PARAMS) const {
    std::optional<T> out;
    switch (receive(out, nullptr, false, TAVO_CALLER)) {
    case detail::Pop::Value: return std::move(*out);
    case detail::Pop::Disconnected: return Err(TryRecvError(TryRecvError::Disconnected));
    default: return Err(TryRecvError(TryRecvError::Empty));
    }
  }
  /// Waits at most `timeout`: `Timeout` is returned no earlier than that; `Disconnected` once empty
  /// with every sender gone. A timeout past what an `Instant` can hold waits like `recv`.
  Result<T, RecvTimeoutError> recv_timeout(time::Duration timeout, TAVO_CALLER_PARAMS) const {
    const std::optional<time::Instant> end = time::Instant::now().checked_add(timeout);
    return wait_until(end ? &*end : nullptr, TAVO_CALLER);
  }
  /// Waits until `deadline`: `Timeout` is returned no earlier than that.
  Result<T, RecvTimeoutError> recv_deadline(time::Instant deadline, TAVO_CALLER_PARAMS) const {
    return wait_until(&deadline, TAVO_CALLER);
  }

  /// Values as they come, waiting for each (`recv`); ends when the channel is disconnected. A
  /// range.
  class Iter : public iter::NextRange<Iter, T> {
   public:
    /// Over `r`, which must outlive the iterator.
    explicit Iter(const Receiver& r) noexcept : r_(&r) {}
    /// The next value, waiting for it; none once disconnected.
    std::optional<T> next() { return r_->recv().ok(); }

   private:
    const Receiver* r_;
  };
  /// The values there now, without waiting (`try_recv`). A range.
  class TryIter : public iter::NextRange<TryIter, T> {
   public:
    /// Over `r`, which must outlive the iterator.
    explicit TryIter(const Receiver& r) noexcept : r_(&r) {}
    /// The next value if one is queued; none otherwise.
    std::optional<T> next() { return r_->try_recv().ok(); }

   private:
    const Receiver* r_;
  };
  /// The waiting iterator.
  Iter iter() const noexcept { return Iter(*this); }
  /// The non-waiting iterator.
  TryIter try_iter() const noexcept { return TryIter(*this); }

  /// The Debug form. Shows `Receiver { .. }`.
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
    case detail::Pop::Value: return std::move(*out);
    case detail::Pop::Disconnected: return Err(RecvTimeoutError(RecvTimeoutError::Disconnected));
    default: return Err(RecvTimeoutError(RecvTimeoutError::Timeout));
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
    default: return static_cast<detail::ZeroChan<T>*>(chan_)->pop(take, deadline, block);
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
    case Flavor::List: return static_cast<ListChan<T>*>(r.chan_)->receiver.sleeping() != 0;
    case Flavor::Array: return static_cast<ArrayChan<T>*>(r.chan_)->receiver.sleeping() != 0;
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

/// An unbounded channel: its sender and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto* c = std::move(Box<detail::ListChan<T>>::make()).into_raw();
  return {Sender<T>(c), Receiver<T>(c, detail::Flavor::List)};
}

/// A channel holding up to `bound` values before a send waits; 0 makes a rendezvous channel.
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

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// What the blocked-sender queue reports.
/// @{

/// Why a blocked send did not complete: nothing was taken (`Empty`), or the receiver is gone
/// (`Disconnected`).
class Failure {
 public:
  /// The variants.
  enum Kind : unsigned char { Empty = 0, Disconnected = 1 };
  /// The failure of kind `k`.
  constexpr Failure(Kind k) noexcept : kind_(k) {}
  /// The variant.
  constexpr Kind kind() const noexcept { return kind_; }
  /// `Empty` or `Disconnected`.
  friend fmt::Result fmt_debug(const Failure& e, fmt::Formatter& f) {
    return f.write_str(e.kind_ == Empty ? "Empty" : "Disconnected");
  }
  /// Equal when of the same kind.
  friend constexpr bool operator==(Failure, Failure) noexcept = default;

 private:
  Kind kind_;
};

/// @}

} // namespace tavo::sync::mpsc
