// Thread start: the native POSIX thread with its stack size, the per-thread state every thread
// of ours gets before its routine runs, joining and detaching, and the default stack size.
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>

#include <tavo/env.hpp>
#include <tavo/ffi/c_str.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/num.hpp>
#include <tavo/thread/spawn.hpp>

#include "std/rt/thread_setup.hpp"
#include "sys/macos/pthread.hpp"
#include "sys/unix/processors.hpp"
#include "sys/unix/stack_overflow.hpp"
#include <tavo/detail/try.hpp>
#include <tavo/io/cvt.hpp>

namespace tavo::inline TAVO_ABI::thread {

// Starts native threads and hands each its state through a heap record. spawn_native packs the
// handle, output sinks and routine into a StartRecord, which belongs to the new thread once
// pthread_create succeeds; thread_start unpacks it, installs the per-thread state and runs the
// routine. The pthread_t travels as an opaque NativeThread word that join_native and detach_native
// turn back. Separate helpers cover the default stack size, yielding, sleeping and the processor
// count.
static_assert(sizeof(pthread_t) <= sizeof(detail::NativeThread));

namespace {

constexpr usize DEFAULT_MIN_STACK = 2 * 1024 * 1024;

// 0: not computed yet; else the chosen size + 1.
tavo::detail::Atomic<usize> MIN;

struct StartRecord {
  Thread handle;
  io::OutputSink out;
  io::OutputSink err;
  void* ctx;
  void (*run)(void*);
};

// Copies bytes rather than casting, since pthread_t may be a pointer or an integer; the size
// assertion above ensures that the word can hold it.
pthread_t to_pthread(detail::NativeThread t) noexcept {
  pthread_t p;
  __builtin_memcpy(&p, &t, sizeof p);
  return p;
}

void* thread_start(void* arg) {
  Box<StartRecord> start = Box<StartRecord>::from_raw(static_cast<StartRecord*>(arg));
  (void)io::set_print(std::move(start->out));
  (void)io::set_panic(std::move(start->err));
  // A handle of its own, because the record is freed before the routine runs while name and setup
  // still point into the handle's string.
  const Thread handle = start->handle;
  const std::optional<ffi::CStr> name = handle.cname();
  if (name) (void)sys::macos::pthread_setname_np(name->as_ptr());
  const std::optional<sys::unix::stack_overflow::GuardRange> stack_guard =
      sys::unix::stack_overflow::guard_current();
  std::optional<thread_info::GuardRange> guard;
  if (stack_guard) guard = {stack_guard->start, stack_guard->end};
  // Has to precede the routine: set asserts that the record is empty, and an earlier call to
  // current() would have filled it with an unnamed handle.
  thread_info::set(guard, handle);
  // The alternate signal stack (and the overflow handler's record of this thread) lives for
  // the routine's run; the handle keeps the name alive.
  rt::detail::ThreadSetup setup(name ? name->as_ptr() : nullptr,
                                stack_guard ? &*stack_guard : nullptr);
  void* ctx = start->ctx;
  void (*run)(void*) = start->run;
  // Frees the record now instead of keeping it for the routine's whole run; ctx and run were
  // copied out first.
  start = Box<StartRecord>();
  run(ctx);
  return nullptr;
}

} // namespace

namespace detail {

io::Result<NativeThread> spawn_native(usize stack, const Thread& handle, void* ctx,
                                      void (*run)(void*), void (*drop)(void*)) {
  usize page = sys::unix::stack_overflow::page_size();
  if (page == 0) page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
  usize size =
      stack < static_cast<usize>(PTHREAD_STACK_MIN) ? static_cast<usize>(PTHREAD_STACK_MIN) : stack;
  // A size the page round-up would wrap is refused before the system sees it.
  if (size > std::numeric_limits<usize>::max() - (page - 1)) {
    drop(ctx);
    return Err(io::Error(io::ErrorKind::InvalidInput,
                         "stack size too large to round up to a page boundary"));
  }
  auto [out, err] = io::clone_io();
  Box<StartRecord> start =
      Box<StartRecord>::make(StartRecord{handle, std::move(out), std::move(err), ctx, run});

  pthread_attr_t attr;
  TAVO_ASSERT_EQ(pthread_attr_init(&attr), 0);
  int r = pthread_attr_setstacksize(&attr, size);
  if (r == EINVAL) {
    size = (size + page - 1) & ~(page - 1);
    TAVO_ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
  } else {
    TAVO_ASSERT_EQ(r, 0);
  }
  pthread_t native;
  StartRecord* raw = std::move(start).into_raw();
  const int created = pthread_create(&native, &attr, thread_start, raw);
  TAVO_ASSERT_EQ(pthread_attr_destroy(&attr), 0);
  if (created != 0) {
    (void)Box<StartRecord>::from_raw(raw);
    drop(ctx);
    return Err(io::Error::from_raw_os_error(created));
  }
  NativeThread word = 0;
  __builtin_memcpy(&word, &native, sizeof native);
  return word;
}

void join_native(NativeThread t) {
  const int r = pthread_join(to_pthread(t), nullptr);
  if (r != 0) TAVO_PANIC("failed to join thread: {}", io::Error::from_raw_os_error(r));
}

void detach_native(NativeThread t) noexcept {
  (void)pthread_detach(to_pthread(t));
}

void scope_push(ScopeData& d, ScopedEntryBase* e) noexcept {
  e->next = d.entries.load(__ATOMIC_RELAXED);
  while (!d.entries.compare_exchange(e->next, e, __ATOMIC_RELEASE)) {
  }
}

namespace {
// Whoever claims an entry joins its native thread; the other party (a handle joined on another
// scoped thread while the scope ends) waits for the routine's end instead.
void claim_or_wait(ScopedEntryBase* e) {
  bool expected = false;
  if (e->claimed.compare_exchange(expected, true, __ATOMIC_ACQ_REL)) {
    join_native(e->native);
    return;
  }
  while (!e->finished.load(__ATOMIC_ACQUIRE)) yield_now();
}
} // namespace

void scoped_join(ScopedEntryBase* e) {
  claim_or_wait(e);
}

Box<Any> scope_finish(ScopeData& d, Box<Any> own, usize own_order) {
  ScopedEntryBase* done = nullptr;
  // Threads joined here may have started more: take the list again until it stays empty.
  while (ScopedEntryBase* batch = d.entries.exchange(nullptr, __ATOMIC_ACQUIRE)) {
    while (batch) {
      ScopedEntryBase* next = batch->next;
      claim_or_wait(batch);
      batch->next = done;
      done = batch;
      batch = next;
    }
  }
  // Every thread is joined: their panics are all recorded.
  Box<Any> first = std::move(own);
  usize best = first ? own_order : std::numeric_limits<usize>::max();
  while (done) {
    ScopedEntryBase* next = done->next;
    if (done->panic && done->panic_order < best) {
      best = done->panic_order;
      first = std::move(done->panic);
    }
    done->free(done);
    done = next;
  }
  return first;
}

} // namespace detail

usize min_stack() {
  const usize cached = MIN.load(__ATOMIC_RELAXED);
  if (cached != 0) return cached - 1;
  usize size = DEFAULT_MIN_STACK;
  if (auto v = env::var("TAVO_MIN_STACK"); v.is_ok()) {
    auto n = tavo::parse<std::uint64_t>(v->as_str());
    // A value that does not parse leaves the 2 MiB default in place. A value of 0 is kept and
    // cached as 1.
    if (n.is_ok()) size = static_cast<usize>(*n);
  }
  // Saturate so that size + 1 cannot wrap to the "not computed" mark.
  if (size == std::numeric_limits<usize>::max()) size -= 1;
  MIN.store(size + 1, __ATOMIC_RELAXED);
  return size;
}

fmt::Result fmt_debug(const Builder& b, fmt::Formatter& f) {
  return f.debug_struct("Builder")
      .field("name", b.name_)
      .field("stack_size", b.stack_size_)
      .finish();
}

void yield_now() noexcept {
  (void)sched_yield();
}

void sleep(time::Duration dur) {
  std::uint64_t secs = dur.as_secs();
  long nsecs = static_cast<long>(dur.subsec_nanos());
  while (secs > 0 || nsecs > 0) {
    timespec ts;
    // Seconds beyond the maximum of time_t are slept in chunks; the nanoseconds go with the first
    // chunk and are zeroed once it completes.
    const std::uint64_t chunk =
        secs < static_cast<std::uint64_t>(std::numeric_limits<time_t>::max())
            ? secs
            : static_cast<std::uint64_t>(std::numeric_limits<time_t>::max());
    ts.tv_sec = static_cast<time_t>(chunk);
    ts.tv_nsec = nsecs;
    secs -= chunk;
    if (nanosleep(&ts, &ts) == -1) {
      TAVO_ASSERT_EQ(errno, EINTR);
      // Interrupted: carry on with what was left.
      secs += static_cast<std::uint64_t>(ts.tv_sec);
      nsecs = ts.tv_nsec;
    } else {
      nsecs = 0;
    }
  }
}

io::Result<usize> available_concurrency() {
  const long n = TAVO_TRY(io::cvt(sys::unix::usable_processors()));
  if (n == 0)
    return Err(io::Error(io::ErrorKind::NotFound,
                         "The number of hardware threads is not known for the target platform"));
  return static_cast<usize>(n);
}

} // namespace tavo::thread
