// Fails in the way argv[1] names; the test compares the report on standard error and the status.
// Modes that panic print nothing of their own; "ok" lines on stdout mark steps that must be
// reached before the failure.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "std/seams.hpp"
#include <tavo/cell.hpp>
#include <tavo/rt.hpp>
#include <tavo/sync.hpp>
#include <tavo/thread.hpp>
#include <tavo/thread/local.hpp>

namespace {

using namespace tavo::literals;

// The destructors below panic, so they must let the unwind through.
struct Noisy {
  ~Noisy() noexcept(false);
};
TAVO_THREAD_LOCAL(static, FIRST, Noisy);
TAVO_THREAD_LOCAL(static, SECOND, tavo::cell::RefCell<int>, 1);

// FIRST's destructor uses FIRST again: the value is already gone, so with() panics.
Noisy::~Noisy() noexcept(false) {
  std::printf("ok\n");
  std::fflush(stdout);
  FIRST.with([](Noisy&) {});
}

// Built before the thread's first use of the library's thread-locals, so destroyed after them.
struct AsksForCurrentOnExit {
  ~AsksForCurrentOnExit() noexcept(false) { (void)tavo::thread::current(); }
};

void* current_after_exit(void*) {
  static thread_local AsksForCurrentOnExit late;
  (void)&late;
  (void)tavo::thread::current();
  return nullptr;
}

void* touch_and_exit(void*) {
  FIRST.with([](Noisy&) {});
  SECOND.with([](auto&) {});
  return nullptr;
}

} // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  auto is = [&](const char* m) { return std::strcmp(mode, m) == 0; };
  if (is("rtabort")) tavo::rt::rtabort("bad state {}"_f, 7);
  if (is("rtabort_str")) tavo::rt::rtabort("assertion failed: key != 0");
  if (is("dumb_print")) {
    tavo::rt::dumb_print("a{}b\n"_f, 1);
    return 0;
  }
  if (is("read_after_write")) {
    tavo::sync::RwLock<int> l(0);
    auto w = l.write();
    auto r = l.read();
  }
  if (is("write_after_read")) {
    tavo::sync::RwLock<int> l(0);
    auto r = l.read();
    auto w = l.write();
  }
  if (is("write_after_write")) {
    tavo::sync::RwLock<int> l(0);
    auto w = l.write();
    auto w2 = l.write();
  }
  if (is("static_write_after_read")) {
    static tavo::sync::StaticRwLock l;
    auto r = l.read();
    auto w = l.write();
  }
  // The error numbers the system reports, by their host names.
  if (is("read_eagain")) {
    tavo::sync::detail::RawRwLock l;
    tavo::sync::detail::rwlock_read_failed(&l, EAGAIN);
  }
  if (is("read_edeadlk")) {
    tavo::sync::detail::RawRwLock l;
    tavo::sync::detail::rwlock_read_failed(&l, EDEADLK);
  }
  if (is("write_edeadlk")) {
    tavo::sync::detail::RawRwLock l;
    tavo::sync::detail::rwlock_write_failed(&l, EDEADLK);
  }
  if (is("read_einval")) {
    tavo::sync::detail::RawRwLock l;
    tavo::sync::detail::rwlock_read_failed(&l, EINVAL);
  }
  if (is("write_einval")) {
    tavo::sync::detail::RawRwLock l;
    tavo::sync::detail::rwlock_write_failed(&l, EINVAL);
  }
  if (is("with_after_destruction")) {
    pthread_t t;
    pthread_create(&t, nullptr, touch_and_exit, nullptr);
    pthread_join(t, nullptr);
    return 0;
  }
  if (is("condvar_two_mutexes")) {
    tavo::sync::Mutex<int> a(0), b(0);
    tavo::sync::Condvar cv;
    (void)cv.wait_timeout(a.lock().unwrap(), tavo::time::Duration::from_millis(1));
    std::printf("ok\n");
    std::fflush(stdout);
    (void)cv.wait_timeout(b.lock().unwrap(), tavo::time::Duration::from_millis(1));
  }
  if (is("once_poisoned")) {
    tavo::sync::Once once;
    once.call_once_force([](const tavo::sync::OnceState& s) { s.poison(); });
    once.call_once([] {});
  }
  if (is("thread_name_nul")) {
    const char name[] = {'a', 0, 'b'};
    tavo::thread::Thread t(tavo::Str::from_utf8_unchecked(name, 3));
  }
  if (is("info_set_twice")) {
    (void)tavo::thread::current();
    tavo::thread::thread_info::set(std::nullopt, tavo::thread::Thread(tavo::Str("x")));
  }
  if (is("current_after_destruction")) {
    pthread_t t;
    pthread_create(&t, nullptr, current_after_exit, nullptr);
    pthread_join(t, nullptr);
    return 0;
  }
  if (is("id_exhausted")) {
    tavo::thread::detail::set_next_id(UINT64_MAX - 1);
    tavo::thread::Thread last(std::nullopt);
    std::printf("%llu\n", static_cast<unsigned long long>(last.id().as_u64()));
    std::fflush(stdout);
    tavo::thread::Thread none(std::nullopt);
  }
  if (is("dequeue_without_token")) {
    tavo::sync::mpsc::sync_queue::Queue q;
    tavo::sync::mpsc::sync_queue::Node n;
    auto w = q.enqueue(&n);
    n.token.reset();
    (void)q.dequeue();
  }
  if (is("static_key_first")) {
    // The system hands out the lowest free key; 0 is one a StaticKey cannot keep: it must come
    // back with another key and give 0 back. (Sanitizer runtimes may hold key 0 already.)
    pthread_key_t first;
    pthread_key_create(&first, nullptr);
    if (first != 0) {
      std::printf("key 0 taken\n");
      return 0;
    }
    pthread_key_delete(first);
    static tavo::thread::StaticKey key;
    const tavo::usize k = key.key();
    int x = 0;
    key.set(&x);
    pthread_key_t probe;
    pthread_key_create(&probe, nullptr);
    std::printf("%d %d %d\n", k != 0, key.get() == &x, static_cast<int>(probe));
    return 0;
  }
  std::fprintf(stderr, "unknown mode %s\n", mode);
  return 2;
}
