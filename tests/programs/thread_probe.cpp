// Thread start seen from a fresh process, in the way argv[1] names: stack overflow on a spawned
// thread, the default stack size (TAVO_MIN_STACK is read once), refused stack sizes, and sleeps
// to be traced, and the processor count under the mask the process was started with.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <tavo/fmt.hpp>
#include <tavo/rt.hpp>
#include <tavo/thread/spawn.hpp>

using namespace tavo;
using namespace tavo::literals;

namespace {

volatile unsigned RECURSION_LIMIT = 1u << 30; // never reached: the stack ends first

[[gnu::noinline]] unsigned recurse(unsigned n) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  if (n == RECURSION_LIMIT) return 0;
  return recurse(n + 1) + static_cast<unsigned>(pad[0]);
}

std::size_t spawned_stack_size() {
  return thread::spawn([] {
           pthread_attr_t attr;
           std::size_t size = 0;
           if (pthread_getattr_np(pthread_self(), &attr) == 0) {
             pthread_attr_getstacksize(&attr, &size);
             pthread_attr_destroy(&attr);
           }
           return size;
         })
      .join()
      .unwrap();
}

std::string_view MODE;

} // namespace

int app_main() {
  if (MODE == "overflow" || MODE == "overflow_named") {
    thread::Builder b;
    if (MODE == "overflow_named") b = std::move(b).name(String(Str("deep")));
    auto h = std::move(b).spawn([] { return recurse(0); });
    (void)std::move(h).unwrap().join();
    return 0;
  }
  if (MODE == "min_stack") {
    std::printf("%zu\n", spawned_stack_size());
    setenv("TAVO_MIN_STACK", "131072", 1);
    std::printf("%zu\n", spawned_stack_size());
    return 0;
  }
  if (MODE == "spawn_error") {
    auto r = thread::Builder().spawn([] { return 0; });
    if (r.is_ok()) return 3;
    const String text = tavo::format("{:?}"_f, r.error());
    std::fwrite(text.as_str().data(), 1, text.len(), stdout);
    return 0;
  }
  if (MODE == "concurrency") {
    // The count on the main thread and on a thread it spawns, which inherits its mask.
    auto here = thread::available_concurrency();
    auto spawned = thread::spawn([] { return thread::available_concurrency(); }).join().unwrap();
    if (here.is_err() || spawned.is_err()) return 3;
    std::printf("%zu %zu\n", *here, *spawned);
    return 0;
  }
  if (MODE == "sleep_zero") {
    thread::sleep(time::Duration::ZERO);
    return 0;
  }
  if (MODE == "sleep_short") {
    thread::sleep(time::Duration::from_micros(1));
    return 0;
  }
  return 2;
}

int main(int argc, char** argv) {
  MODE = argc > 1 ? argv[1] : "";
  return tavo::rt::lang_start(app_main, argc, argv);
}
