// Where a thread of this process is blocked, as the kernel reports it in
// /proc/self/task/<tid>/syscall. A test that interrupts a blocking call waits until the thread is
// really inside that call before it signals, and can see which call it is in afterwards, instead
// of guessing with sleeps that a loaded machine outlasts.
#pragma once

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>

namespace tavo::test {

// The kernel's id of the calling thread.
inline pid_t current_tid() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

inline std::string syscall_file(pid_t tid) {
  return "/proc/self/task/" + std::to_string(tid) + "/syscall";
}

// Whether this kernel reports threads' system calls at all: the file needs a kernel built with
// the tracing hooks, and a restricted /proc may hide it. Tests that rely on it skip without it.
inline bool syscall_state_readable() {
  std::ifstream f(syscall_file(current_tid()));
  std::string word;
  return static_cast<bool>(f >> word);
}

#define TAVO_SKIP_WITHOUT_SYSCALL_STATE()                                                          \
  do {                                                                                             \
    if (!::tavo::test::syscall_state_readable())                                                   \
      GTEST_SKIP() << "this kernel does not report a thread's system call in "                     \
                      "/proc/self/task/<tid>/syscall";                                             \
  } while (0)

// The number of the system call thread `tid` (of this process) is in, or nothing while it runs, is
// stopped outside a system call, or has ended. The file reads "running", "-1 sp pc", or the call's
// number followed by its arguments.
inline std::optional<long> syscall_of(pid_t tid) {
  std::ifstream f(syscall_file(tid));
  std::string word;
  if (!(f >> word) || word == "running") return std::nullopt;
  char* end = nullptr;
  const long nr = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0' || nr < 0) return std::nullopt;
  return nr;
}

// Whether thread `tid` is asleep (state S in its stat file). A thread woken inside a call, say by
// the data it waited for, is runnable (R) until it has left the call, though its syscall file
// still names the call: a signal sent then finds nothing to interrupt.
inline bool asleep(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return false;
  // The name in parentheses may hold spaces; the state follows the last ')'.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// The number of the system call thread `tid` (of this process) is asleep in: the same call before
// and after the thread is seen asleep.
inline std::optional<long> blocked_in(pid_t tid) {
  const auto first = syscall_of(tid);
  if (!first || !asleep(tid)) return std::nullopt;
  const auto again = syscall_of(tid);
  if (again != first) return std::nullopt;
  return first;
}

// Waits until thread `tid` is blocked in one of `calls` and returns that call, or nothing once
// `give_up()` says the state cannot come any more (e.g. because the thread has finished).
template <class GiveUp>
std::optional<long> wait_until_blocked_in(pid_t tid, std::initializer_list<long> calls,
                                          GiveUp give_up) {
  for (;;) {
    if (const auto nr = blocked_in(tid)) {
      for (const long c : calls)
        if (*nr == c) return nr;
    }
    if (give_up()) return std::nullopt;
    // A live thread whose state cannot be read would be waited for in vain. (A thread that has
    // just ended is gone from /proc, and then give_up() says so.)
    if (!std::ifstream(syscall_file(tid))) {
      if (give_up()) return std::nullopt;
      ADD_FAILURE() << "cannot read " << syscall_file(tid);
      return std::nullopt;
    }
    // A pause between looks, not a guess at how long anything takes.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// A thread that records its kernel id before it runs `body`, and whether it has finished.
struct ObservedThread {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread thread;

  template <class F>
  explicit ObservedThread(F body)
      : thread([this, body]() mutable {
          tid = current_tid();
          body();
          done = true;
        }) {
    while (tid.load() == 0) std::this_thread::yield();
  }
  ~ObservedThread() {
    if (thread.joinable()) thread.join();
  }
  // Waits until the thread is blocked in one of `calls` and returns it; nothing if the thread
  // finished first.
  std::optional<long> wait_blocked_in(std::initializer_list<long> calls) {
    return wait_until_blocked_in(tid.load(), calls, [this] { return done.load(); });
  }
  void join() { thread.join(); }
};

} // namespace tavo::test
