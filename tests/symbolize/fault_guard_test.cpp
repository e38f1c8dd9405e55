// The resolver's fault guard seen from outside: tests/programs/resolve_guard.cpp resolves an
// address (installing the guard over the runtime's stack-overflow handler), then meets a fault
// that is not the resolver's. Each must end exactly as it does without the guard.
#include <gtest/gtest.h>

#include <csignal>

#include "std/process_support.hpp"

namespace {

using tavo::test::ChildOptions;
using tavo::test::died_by;
using tavo::test::exited_with;
using tavo::test::Outcome;

Outcome run(const char* mode) {
  ChildOptions opt;
  opt.env = tavo::test::without_sanitizer_segv();
  return tavo::test::run_program("resolve_guard", std::vector<std::string>{mode}, opt);
}

TEST(ResolveGuard, OtherFaultsPassThrough) {
  const struct {
    const char* mode;
    int signal;
  } cases[] = {
      {"null", SIGSEGV},           // a bad pointer
      {"raise_bus", SIGBUS},       // a sent signal
      {"cut_own_mapping", SIGBUS}, // a file cut short under a mapping that is not the resolver's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Outcome o = run(c.mode);
    EXPECT_TRUE(died_by(o.status, c.signal)) << o.status;
    EXPECT_EQ(o.out, "resolved\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(ResolveGuard, StackOverflowStillReachesTheRuntimesHandler) {
  const Outcome o = run("overflow");
  EXPECT_TRUE(died_by(o.status, SIGABRT)) << o.status;
  EXPECT_EQ(o.out, "resolved\n");
  EXPECT_EQ(o.err,
            "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n");
}

TEST(ResolveGuard, HandlerInstalledBeforeTheGuardIsCalled) {
  const Outcome o = run("user_handler");
  EXPECT_TRUE(exited_with(o.status, 42)) << o.status;
  EXPECT_EQ(o.out, "resolved\nuser handler\n");
}

} // namespace
