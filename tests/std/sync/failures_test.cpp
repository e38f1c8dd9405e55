// Misuse of locks and thread-locals, the fatal-error path and the OS-key rules, seen from outside:
// each case runs tests/programs/sync_failures.cpp as a child and checks its report and status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "std/process_support.hpp"

namespace {

using tavo::test::died_by_abort;
using tavo::test::run_program;

TEST(SyncFailures, PanicMessages) {
  const struct {
    const char* mode;
    const char* message;
  } cases[] = {
      {"read_after_write", "rwlock read lock would result in deadlock"},
      {"write_after_read", "rwlock write lock would result in deadlock"},
      {"write_after_write", "rwlock write lock would result in deadlock"},
      {"static_write_after_read", "rwlock write lock would result in deadlock"},
      {"read_eagain", "rwlock maximum reader count exceeded"},
      {"read_edeadlk", "rwlock read lock would result in deadlock"},
      {"write_edeadlk", "rwlock write lock would result in deadlock"},
      {"with_after_destruction",
       "cannot access a Thread Local Storage value during or after destruction: AccessError"},
      {"condvar_two_mutexes", "attempted to use a condition variable with two mutexes"},
      {"once_poisoned", "Once instance has previously been poisoned"},
      {"thread_name_nul",
       "thread name may not contain interior null bytes: NulError(1, [97, 0, 98])"},
      {"info_set_twice", "assertion failed: c.borrow().is_none()"},
      {"current_after_destruction",
       "use of std::thread::current() is not possible after the thread's local data has been "
       "destroyed"},
      {"id_exhausted", "failed to generate unique thread ID: bitspace exhausted"},
      {"dequeue_without_token", "called `Option::unwrap()` on a `None` value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto o = run_program("sync_failures", c.mode);
    const std::string prefix = std::string("thread '<unnamed>' panicked at '") + c.message + "', ";
    EXPECT_EQ(o.err.substr(0, prefix.size()), prefix) << o.err;
    EXPECT_NE(o.err.find(".cpp:"), std::string::npos) << o.err;
    // No frame catches (the program does not start through the runtime, or the panic comes from
    // a thread-local destructor): the unwinder finds the end of the stack.
    EXPECT_NE(o.err.find("\nfatal runtime error: failed to initiate panic, error 5\n"),
              std::string::npos)
        << o.err;
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
  // The steps before the failure happened: the first wait bound the condition variable, and the
  // last id was handed out.
  EXPECT_EQ(run_program("sync_failures", "condvar_two_mutexes").out, "ok\n");
  EXPECT_EQ(run_program("sync_failures", "id_exhausted").out, "18446744073709551614\n");
}

TEST(SyncFailures, FatalRuntimeErrors) {
  const struct {
    const char* mode;
    std::string err;
  } cases[] = {
      {"rtabort", "fatal runtime error: bad state 7\n"},
      {"rtabort_str", "fatal runtime error: assertion failed: key != 0\n"},
      {"read_einval", "fatal runtime error: unexpected result of pthread_rwlock_rdlock: " +
                          std::string(strerror(EINVAL)) + " (os error " + std::to_string(EINVAL) +
                          ")\n"},
      {"write_einval", "fatal runtime error: unexpected result of pthread_rwlock_wrlock: " +
                           std::string(strerror(EINVAL)) + " (os error " + std::to_string(EINVAL) +
                           ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const auto o = run_program("sync_failures", c.mode);
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(died_by_abort(o.status)) << "status " << o.status;
  }
  // The same path with descriptor 2 closed still ends in the abort.
  EXPECT_TRUE(died_by_abort(run_program("sync_failures", "rtabort", true).status));
}

TEST(SyncFailures, DumbPrintWritesAndReturns) {
  const auto o = run_program("sync_failures", "dumb_print");
  EXPECT_EQ(o.err, "a1b\n");
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
  const auto closed = run_program("sync_failures", "dumb_print", true);
  EXPECT_TRUE(WIFEXITED(closed.status) && WEXITSTATUS(closed.status) == 0) << closed.status;
}

} // namespace

namespace {

// The first OS key of a fresh process is 0 here; a StaticKey keeps a second one and gives 0 back
// (the next key created is 0 again).
TEST(StaticKeyChild, KeyZeroIsGivenBack) {
  const auto o = tavo::test::run_program("sync_failures", "static_key_first");
  if (o.out == "key 0 taken\n") GTEST_SKIP() << "key 0 is held by the runtime of this build";
  EXPECT_EQ(o.out, "1 1 0\n");
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << o.status;
}

} // namespace
