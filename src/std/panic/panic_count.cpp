// The two panic counts. This thread's count has no destructor, so it stays readable while the
// thread's other thread-local values are being destroyed.
#include <tavo/panic_count.hpp>
#include <tavo/thread/local.hpp>

namespace tavo::inline TAVO_ABI::panicking {

constinit tavo::detail::Atomic<usize> GLOBAL_PANIC_COUNT{0};

namespace panic_count {

namespace {
TAVO_THREAD_LOCAL(static, LOCAL_PANIC_COUNT, usize, 0);
} // namespace

usize increase() {
  GLOBAL_PANIC_COUNT.fetch_add(1, __ATOMIC_RELAXED);
  return LOCAL_PANIC_COUNT.with([](usize& c) { return ++c; });
}

usize decrease() {
  GLOBAL_PANIC_COUNT.fetch_sub(1, __ATOMIC_RELAXED);
  return LOCAL_PANIC_COUNT.with([](usize& c) { return --c; });
}

usize get() {
  return LOCAL_PANIC_COUNT.with([](usize& c) { return c; });
}

namespace detail {
bool is_zero_slow_path() {
  return get() == 0;
}
} // namespace detail

} // namespace panic_count

} // namespace tavo::panicking
