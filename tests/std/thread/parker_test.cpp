// The parker's reactions to a state word that holds none of its three states: each entry point
// panics with its own text instead of blocking or losing a wake-up. The parker is compiled into
// this test binary; ParkerProbe reaches its state word.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "std/panic_support.hpp"
#include "std/thread/parker.hpp"

namespace tavo::thread::detail {

struct ParkerProbe {
  static std::atomic<usize>& state(Parker& p) { return p.state_; }
};

} // namespace tavo::thread::detail

namespace {

using tavo::test::panic_message;
using tavo::thread::detail::Parker;
using tavo::thread::detail::ParkerProbe;

using tavo::usize;
constexpr usize CORRUPT = 7;

TEST(ParkerCorruptState, EachEntryPointPanicsWithItsText) {
  const struct {
    const char* name;
    void (*op)(Parker&);
    const char* message;
  } cases[] = {
      {"park", [](Parker& p) { p.park(); }, "inconsistent park state"},
      {"park_timeout", [](Parker& p) { p.park_timeout(tavo::time::Duration::from_secs(5)); },
       "inconsistent park_timeout state"},
      {"unpark", [](Parker& p) { p.unpark(); }, "inconsistent state in unpark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parker p;
    ParkerProbe::state(p).store(CORRUPT);
    EXPECT_EQ(panic_message([&] { c.op(p); }), std::optional<std::string>(c.message));
  }
}

TEST(ParkerCorruptState, TimedParkSeesTheStateChangedWhileWaiting) {
  // The state is overwritten while the thread waits; the wait then ends (by its time-out or a
  // spurious wake-up) and finds it. A round in which the corrupter came too late (the park had
  // already ended) must have returned normally; rounds go on until one corrupted the state.
  for (int round = 1;; ++round) {
    SCOPED_TRACE(round);
    Parker p;
    std::atomic<usize>& state = ParkerProbe::state(p);
    std::atomic<bool> done{false}, corrupted{false};
    std::thread corrupter([&] {
      for (;;) {
        usize parked = Parker::PARKED;
        if (state.compare_exchange_weak(parked, CORRUPT)) {
          corrupted = true;
          return;
        }
        if (done.load()) return;
        std::this_thread::yield();
      }
    });
    const auto message =
        panic_message([&] { p.park_timeout(tavo::time::Duration::from_millis(200)); });
    done.store(true);
    corrupter.join();
    if (!corrupted.load()) {
      ASSERT_EQ(message, std::nullopt);
      continue;
    }
    EXPECT_EQ(message, std::optional<std::string>("inconsistent park_timeout state: 7"));
    break;
  }
}

} // namespace
