// Thread handles, ids, the current thread's information record and the park entry points.
// A handle is an atomically reference-counted record; ids come from one atomic counter.
#include <atomic>
#include <limits>

#include <tavo/boxed.hpp>
#include <tavo/cell.hpp>
#include <tavo/ffi/c_str.hpp>
#include <tavo/thread.hpp>
#include <tavo/thread/local.hpp>

#include "std/seams.hpp"
#include "std/thread/current.hpp"
#include "std/thread/parker.hpp"

namespace tavo::inline TAVO_ABI::thread {

namespace detail {

struct IdAccess {
  static ThreadId make(std::uint64_t id) noexcept { return ThreadId(id); }
};

// The count starts at one for the handle that creates the record; copies and destructors of Thread
// adjust it, and the handle that brings it to zero frees the record, parker included.
struct ThreadInner {
  ThreadInner(std::optional<ffi::CString> n, ThreadId i) : name(std::move(n)), id(i) {}
  std::atomic<usize> refs{1};
  std::optional<ffi::CString> name;
  ThreadId id;
  Parker parker;

  static ThreadInner* of(const Thread& t) noexcept { return t.inner_; }
};

namespace {

// The next id to hand out. A compare-and-swap loop rather than a lock: every spawn takes one,
// and the last id is never given out, so exhaustion is seen before the counter could wrap.
constinit std::atomic<std::uint64_t> COUNTER{1};

ThreadId new_id() {
  std::uint64_t cur = COUNTER.load(std::memory_order_relaxed);
  do {
    // A failed swap reloads cur, so this test runs again on each retry. With the counter at 2^64 -
    // 2 the caller still gets that id and leaves the maximum behind, where every later call
    // panics.
    if (cur == std::numeric_limits<std::uint64_t>::max())
      TAVO_PANIC("failed to generate unique thread ID: bitspace exhausted");
  } while (!COUNTER.compare_exchange_weak(cur, cur + 1, std::memory_order_relaxed));
  return IdAccess::make(cur);
}

} // namespace

// Only raises the counter, so ids already handed out cannot come round again: with the counter at
// 10, a next of 5 changes nothing. If another thread moves it past next meanwhile, the reloaded
// cur ends the loop.
void set_next_id(std::uint64_t next) {
  std::uint64_t cur = COUNTER.load(std::memory_order_relaxed);
  while (next > cur && !COUNTER.compare_exchange_weak(cur, next, std::memory_order_relaxed)) {
  }
}

} // namespace detail

fmt::Result fmt_debug(const ThreadId& id, fmt::Formatter& f) {
  return f.debug_tuple("ThreadId").field(id.id_).finish();
}

Thread::Thread(std::optional<Str> name) : inner_(nullptr) {
  std::optional<ffi::CString> cname;
  // The name is converted before an id is taken, so a name with an interior NUL panics without
  // using one up.
  if (name)
    cname = ffi::CString::make(*name).expect("thread name may not contain interior null bytes");
  const ThreadId id = detail::new_id();
  inner_ = Box<detail::ThreadInner>::make(std::move(cname), id).into_raw();
}

Thread::Thread(const Thread& o) noexcept : inner_(o.inner_) {
  // Relaxed is enough because the source handle already holds a reference, so the count cannot
  // reach zero during the copy.
  if (inner_) inner_->refs.fetch_add(1, std::memory_order_relaxed);
}

Thread::~Thread() {
  // Release publishes what this handle's user did to the record; acquire lets the last owner see
  // all of it before freeing.
  if (inner_ && inner_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    (void)Box<detail::ThreadInner>::from_raw(inner_);
}

ThreadId Thread::id() const noexcept {
  return inner_->id;
}

// The result points into the shared record, so it is valid only while some handle keeps that
// record alive.
std::optional<Str> Thread::name() const noexcept {
  if (!inner_->name) return std::nullopt;
  const auto b = inner_->name->as_bytes();
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(b.data()), b.size());
}

std::optional<ffi::CStr> Thread::cname() const noexcept {
  if (!inner_->name) return std::nullopt;
  return inner_->name->as_c_str();
}

void Thread::unpark() const {
  inner_->parker.unpark();
}

fmt::Result fmt_debug(const Thread& t, fmt::Formatter& f) {
  return f.debug_struct("Thread").field("id", t.id()).field("name", t.name()).finish();
}

namespace thread_info {

namespace {

struct ThreadInfo {
  std::optional<GuardRange> stack_guard;
  Thread thread;
};
using Record = cell::RefCell<std::optional<ThreadInfo>>;
TAVO_THREAD_LOCAL(static, THREAD_INFO, Record);

// f(record), filling an empty record first; none once the record is destroyed.
template <class F>
auto with_info(F f) -> std::optional<decltype(f(std::declval<const ThreadInfo&>()))> {
  auto r = THREAD_INFO.try_with([&](Record& c) {
    // A thread that never went through set gets an unnamed handle with a fresh id and no guard
    // range. The shared borrow in the condition ends before the mutable one starts.
    if (!c.borrow()->has_value()) *c.borrow_mut() = ThreadInfo{std::nullopt, Thread(std::nullopt)};
    return f(**c.borrow());
  });
  if (r.is_err()) return std::nullopt;
  return std::move(r).value();
}

} // namespace

std::optional<Thread> current_thread() {
  return with_info([](const ThreadInfo& i) { return i.thread; });
}

std::optional<GuardRange> stack_guard() {
  auto r = with_info([](const ThreadInfo& i) { return i.stack_guard; });
  // A destroyed record and a record without a guard both come out as nullopt.
  return r ? *r : std::nullopt;
}

// Must run before anything on the thread asks for its handle or guard: with_info would fill the
// record first and the assertion would fail.
void set(std::optional<GuardRange> guard, Thread thread) {
  THREAD_INFO.with([&](Record& c) {
    TAVO_ASSERT(!c.borrow()->has_value(), "assertion failed: c.borrow().is_none()");
    *c.borrow_mut() = ThreadInfo{guard, std::move(thread)};
  });
}

} // namespace thread_info

// Unlike current(), this neither creates a record nor panics: an empty, mutably borrowed or
// destroyed record gives nullopt.
std::optional<Thread> detail::existing_current() {
  std::optional<Thread> out;
  (void)thread_info::THREAD_INFO.try_with([&](thread_info::Record& c) {
    auto b = c.try_borrow();
    if (b.is_ok() && b.value()->has_value()) out = (*b.value())->thread;
  });
  return out;
}

Thread current() {
  auto t = thread_info::current_thread();
  if (!t) [[unlikely]]
    option::expect_failed("use of std::thread::current() is not possible after the thread's "
                          "local data has been destroyed",
                          TAVO_HERE());
  return std::move(*t);
}

void park() {
  // The local handle keeps the parker alive for the whole wait, and being the caller's own it
  // meets the rule that only the owning thread parks.
  const Thread t = current();
  t.inner_->parker.park();
}

void park_timeout(time::Duration dur) {
  const Thread t = current();
  t.inner_->parker.park_timeout(dur);
}

} // namespace tavo::thread
