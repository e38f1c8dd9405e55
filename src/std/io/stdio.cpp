// The process-wide standard streams: their shared state (created once, on first use, never
// destroyed), their locks and handles, and standard output's shutdown step. Standard output's
// line writer sits in a mutable cell inside the reentrant lock: the lock lets a thread that holds
// it print again, the cell catches a write nested inside another on the same thread.
#include <atomic>
#include <cstdlib>
#include <new>

#include <tavo/cell.hpp>
#include <tavo/io/buffered.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/sync/mutex.hpp>

#include "std/io/stdio_raw.hpp"
#include "std/rt/at_exit.hpp"

namespace tavo::inline TAVO_ABI::io {

namespace detail {

using StdoutWriter = LineWriter<StdWriteRaw>;
using StdoutCell = cell::RefCell<StdoutWriter>;
using StderrCell = cell::RefCell<StdWriteRaw>;

struct StdinState {
  explicit StdinState(BufReader<StdinRaw> r) : lock(std::move(r)) {}
  sync::Mutex<BufReader<StdinRaw>> lock;
};
struct StdoutState {
  explicit StdoutState(StdoutWriter w) : lock(std::move(w)) {}
  sync::ReentrantMutex<StdoutCell> lock;
};
struct StderrState {
  explicit StderrState(StdWriteRaw w) : lock(std::move(w)) {}
  sync::ReentrantMutex<StderrCell> lock;
};

} // namespace detail

namespace {

using detail::StderrCell;
using detail::StdinRaw;
using detail::StdoutCell;
using detail::StdoutWriter;
using detail::StdWriteRaw;

constexpr usize STDIN_BUF_SIZE = DEFAULT_BUF_SIZE;
constexpr usize STDOUT_BUF_SIZE = 1024;

using StdinGuard = sync::MutexGuard<BufReader<StdinRaw>>;
using StdoutGuard = sync::ReentrantMutexGuard<StdoutCell>;
using StderrGuard = sync::ReentrantMutexGuard<StderrCell>;

template <class G, usize N>
G* guard_in(unsigned char (&storage)[N]) noexcept {
  static_assert(sizeof(G) <= N && alignof(G) <= 8);
  return std::launder(reinterpret_cast<G*>(storage));
}
template <class G, usize N>
const G* guard_in(const unsigned char (&storage)[N]) noexcept {
  static_assert(sizeof(G) <= N && alignof(G) <= 8);
  return std::launder(reinterpret_cast<const G*>(storage));
}

// A new lock takes its guard into its storage.
template <class G, usize N>
void place_guard(unsigned char (&storage)[N], bool& held, G&& g) noexcept {
  ::new (storage) G(std::forward<G>(g));
  held = true;
}
// The three locks' move constructors and destructors: the guard moves from one lock's storage to
// the other's, and is destroyed once, by whichever lock holds it last.
template <class G, usize N>
void move_guard(unsigned char (&to)[N], unsigned char (&from)[N], bool& from_held) noexcept {
  if (!from_held) return;
  ::new (to) G(std::move(*guard_in<G>(from)));
  guard_in<G>(from)->~G();
  from_held = false;
}
template <class G, usize N>
void drop_guard(unsigned char (&storage)[N], bool held) {
  if (held) guard_in<G>(storage)->~G();
}

// The shared states live for the rest of the process: allocated once and never freed, so no
// exit-time destructor can pull them away from a late print.
template <class T, class... A>
T* leak(A&&... args) {
  return std::move(Box<T>::make(std::forward<A>(args)...)).into_raw();
}

// Standard output's state, once it exists (read by the shutdown step without creating it).
std::atomic<detail::StdoutState*> STDOUT_STATE{nullptr};

void stdout_shutdown() {
  detail::StdoutState* s = STDOUT_STATE.load(std::memory_order_acquire);
  if (s == nullptr) return;
  // Never wait at exit: a lock held by another thread (a leaked StdoutLock, say) keeps its
  // buffered text. A lock held by this thread is reentrant and is taken.
  auto g = s->lock.try_lock();
  if (!g) return;
  auto w = (**g).try_borrow_mut();
  if (w.is_err()) return;
  // The old writer is flushed as it goes (errors dropped, nothing after a panicked write); from
  // now on every write goes straight to the descriptor.
  *w.value_unchecked() = StdoutWriter::with_capacity(0, StdWriteRaw(1));
}

// A program that did not enter through the runtime's start routine never drains the exit queue;
// this C exit handler flushes standard output for it, and does nothing once the queue was
// drained.
void flush_at_process_exit() {
  if (!rt::exit_queue_closed()) stdout_shutdown();
}

detail::StdoutState* make_stdout() {
  // Registered before the writer exists: when the queue has already closed (standard output
  // first used by a late exit step or a thread-local destructor), nobody would flush a buffer,
  // so the writer gets none.
  const bool registered = rt::at_exit([] { stdout_shutdown(); });
  const usize capacity = registered ? STDOUT_BUF_SIZE : 0;
  auto* s = leak<detail::StdoutState>(StdoutWriter::with_capacity(capacity, StdWriteRaw(1)));
  STDOUT_STATE.store(s, std::memory_order_release);
  if (registered) (void)std::atexit(flush_at_process_exit);
  return s;
}

} // namespace

// ---- standard input ---------------------------------------------------------------------------

Stdin std_in() {
  static detail::StdinState* const state =
      leak<detail::StdinState>(BufReader<StdinRaw>::with_capacity(STDIN_BUF_SIZE, StdinRaw()));
  return Stdin(state);
}

StdinLock Stdin::lock() const {
  StdinLock l;
  auto r = inner_->lock.lock();
  // A panic while the lock was held leaves the buffer consistent: keep reading.
  place_guard<StdinGuard>(l.guard_, l.held_,
                          r.is_ok() ? std::move(r).value_unchecked()
                                    : std::move(r).error_unchecked().into_inner());
  return l;
}

StdinLock::StdinLock(StdinLock&& other) noexcept : held_(other.held_) {
  move_guard<StdinGuard>(guard_, other.guard_, other.held_);
}

StdinLock::~StdinLock() noexcept(false) {
  drop_guard<StdinGuard>(guard_, held_);
}

namespace {
BufReader<StdinRaw>& reader_of(unsigned char (&storage)[16]) {
  return **guard_in<StdinGuard>(storage);
}
} // namespace

Result<usize> StdinLock::read(std::span<std::uint8_t> buf) {
  return reader_of(guard_).read(buf);
}
Result<usize> StdinLock::read_vectored(std::span<IoSliceMut> bufs) {
  return reader_of(guard_).read_vectored(bufs);
}
Result<usize> StdinLock::read_to_end(Vec<std::uint8_t>& buf) {
  return reader_of(guard_).read_to_end(buf);
}
Result<usize> StdinLock::read_to_string(String& buf) {
  return reader_of(guard_).read_to_string(buf);
}
Result<std::span<const std::uint8_t>> StdinLock::fill_buf() {
  return reader_of(guard_).fill_buf();
}
void StdinLock::consume(usize n) {
  reader_of(guard_).consume(n);
}
Result<usize> StdinLock::read_until(std::uint8_t delim, Vec<std::uint8_t>& buf) {
  return reader_of(guard_).read_until(delim, buf);
}
Result<usize> StdinLock::read_line(String& buf) {
  return reader_of(guard_).read_line(buf);
}
fmt::Result StdinLock::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("StdinLock").finish_non_exhaustive();
}

Result<usize> Stdin::read_line(String& buf) const {
  return lock().read_line(buf);
}
Result<usize> Stdin::read(std::span<std::uint8_t> buf) {
  return lock().read(buf);
}
Result<usize> Stdin::read_vectored(std::span<IoSliceMut> bufs) {
  return lock().read_vectored(bufs);
}
Result<usize> Stdin::read_to_end(Vec<std::uint8_t>& buf) {
  return lock().read_to_end(buf);
}
Result<usize> Stdin::read_to_string(String& buf) {
  return lock().read_to_string(buf);
}
Result<void> Stdin::read_exact(std::span<std::uint8_t> buf) {
  return lock().read_exact(buf);
}
fmt::Result Stdin::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Stdin").finish_non_exhaustive();
}

// ---- standard output --------------------------------------------------------------------------

Stdout std_out() {
  static detail::StdoutState* const state = make_stdout();
  return Stdout(state);
}

StdoutLock Stdout::lock() const {
  StdoutLock l;
  place_guard<StdoutGuard>(l.guard_, l.held_, inner_->lock.lock());
  return l;
}

StdoutLock::StdoutLock(StdoutLock&& other) noexcept : held_(other.held_) {
  move_guard<StdoutGuard>(guard_, other.guard_, other.held_);
}

StdoutLock::~StdoutLock() noexcept(false) {
  drop_guard<StdoutGuard>(guard_, held_);
}

namespace {
// The line writer, borrowed for one call; a second borrow on this thread panics.
cell::RefMut<StdoutWriter> writer_of(const unsigned char (&storage)[8]) {
  return (**guard_in<StdoutGuard>(storage)).borrow_mut();
}
} // namespace

Result<usize> StdoutLock::write(std::span<const std::uint8_t> buf) {
  return writer_of(guard_)->shim().write(buf);
}
Result<usize> StdoutLock::write_vectored(std::span<const IoSlice> bufs) {
  return writer_of(guard_)->shim().write_vectored(bufs);
}
Result<void> StdoutLock::flush() {
  return writer_of(guard_)->flush();
}
Result<void> StdoutLock::write_all(std::span<const std::uint8_t> buf) {
  return writer_of(guard_)->shim().write_all(buf);
}
Result<void> StdoutLock::write_all_vectored(std::span<IoSlice>& bufs) {
  auto w = writer_of(guard_);
  auto shim = w->shim();
  return shim.write_all_vectored(bufs);
}
// One borrow for the whole template: a Display operation that prints to standard output while
// it is being printed there is the nested use the cell reports.
Result<void> StdoutLock::write_fmt(const fmt::Arguments& args) {
  auto w = writer_of(guard_);
  auto shim = w->shim();
  return shim.write_fmt(args);
}
fmt::Result StdoutLock::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("StdoutLock").finish_non_exhaustive();
}

Result<usize> Stdout::write(std::span<const std::uint8_t> buf) {
  return lock().write(buf);
}
Result<usize> Stdout::write_vectored(std::span<const IoSlice> bufs) {
  return lock().write_vectored(bufs);
}
Result<void> Stdout::flush() {
  return lock().flush();
}
Result<void> Stdout::write_all(std::span<const std::uint8_t> buf) {
  return lock().write_all(buf);
}
Result<void> Stdout::write_all_vectored(std::span<IoSlice>& bufs) {
  return lock().write_all_vectored(bufs);
}
Result<void> Stdout::write_fmt(const fmt::Arguments& args) {
  return lock().write_fmt(args);
}
fmt::Result Stdout::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Stdout").finish_non_exhaustive();
}

// ---- standard error ---------------------------------------------------------------------------

Stderr std_err() {
  static detail::StderrState* const state = leak<detail::StderrState>(StdWriteRaw(2));
  return Stderr(state);
}

StderrLock Stderr::lock() const {
  StderrLock l;
  place_guard<StderrGuard>(l.guard_, l.held_, inner_->lock.lock());
  return l;
}

StderrLock::StderrLock(StderrLock&& other) noexcept : held_(other.held_) {
  move_guard<StderrGuard>(guard_, other.guard_, other.held_);
}

StderrLock::~StderrLock() noexcept(false) {
  drop_guard<StderrGuard>(guard_, held_);
}

namespace {
cell::RefMut<StdWriteRaw> raw_of(const unsigned char (&storage)[8]) {
  return (**guard_in<StderrGuard>(storage)).borrow_mut();
}
} // namespace

Result<usize> StderrLock::write(std::span<const std::uint8_t> buf) {
  return raw_of(guard_)->write(buf);
}
Result<usize> StderrLock::write_vectored(std::span<const IoSlice> bufs) {
  return raw_of(guard_)->write_vectored(bufs);
}
Result<void> StderrLock::flush() {
  return raw_of(guard_)->flush();
}
Result<void> StderrLock::write_all(std::span<const std::uint8_t> buf) {
  return raw_of(guard_)->write_all(buf);
}
Result<void> StderrLock::write_all_vectored(std::span<IoSlice>& bufs) {
  return raw_of(guard_)->write_all_vectored(bufs);
}
Result<void> StderrLock::write_fmt(const fmt::Arguments& args) {
  return raw_of(guard_)->write_fmt(args);
}
fmt::Result StderrLock::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("StderrLock").finish_non_exhaustive();
}

Result<usize> Stderr::write(std::span<const std::uint8_t> buf) {
  return lock().write(buf);
}
Result<usize> Stderr::write_vectored(std::span<const IoSlice> bufs) {
  return lock().write_vectored(bufs);
}
Result<void> Stderr::flush() {
  return lock().flush();
}
Result<void> Stderr::write_all(std::span<const std::uint8_t> buf) {
  return lock().write_all(buf);
}
Result<void> Stderr::write_all_vectored(std::span<IoSlice>& bufs) {
  return lock().write_all_vectored(bufs);
}
Result<void> Stderr::write_fmt(const fmt::Arguments& args) {
  return lock().write_fmt(args);
}
fmt::Result Stderr::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Stderr").finish_non_exhaustive();
}

// ---- the runtime's own writer -----------------------------------------------------------------

namespace {
// Descriptor 2 as it is: no lock, no buffer, no EBADF rule.
class PanicOutput final : public Write {
 public:
  Result<usize> write(std::span<const std::uint8_t> buf) override { return fd_->write(buf); }
  Result<usize> write_vectored(std::span<const IoSlice> bufs) override {
    return fd_->write_vectored(bufs);
  }
  bool is_write_vectored() const override { return true; }
  Result<void> flush() override { return {}; }

 private:
  BorrowedFd fd_{2};
};
} // namespace

Write& panic_output() {
  // Never destroyed: the runtime may need it during the last exit steps.
  alignas(PanicOutput) static unsigned char storage[sizeof(PanicOutput)];
  static PanicOutput* const out = ::new (storage) PanicOutput();
  return *out;
}

} // namespace tavo::io
