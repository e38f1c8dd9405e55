// TAVO_TRY: the value of an Ok, the early return of an Err (for a value, a Result<void> and an
// fmt::Result), one evaluation of its argument, and an lvalue argument left as it was.
#include <string>
#include <utility>

#include <tavo/detail/try.hpp>
#include <tavo/result.hpp>

#include "core/support.hpp"

using namespace tavo;

namespace {

struct Moves {
  std::string text;
};

int CALLS = 0;

Result<Moves, int> make(bool ok) {
  ++CALLS;
  if (!ok) return Err(7);
  return Moves{"a long enough text to live on the heap"};
}
Result<void, int> check(bool ok) {
  ++CALLS;
  if (!ok) return Err(8);
  return {};
}
fmt::Result sink(bool ok) {
  ++CALLS;
  if (!ok) return fmt::Error{};
  return {};
}

// Each step records how far it came.
Result<std::string, long> chain(bool first, bool second, int& reached) {
  reached = 0;
  Moves m = TAVO_TRY(make(first));
  reached = 1;
  TAVO_TRY(check(second));
  reached = 2;
  return m.text;
}

fmt::Result fmt_chain(bool first, bool second, int& reached) {
  reached = 0;
  TAVO_TRY(sink(first));
  reached = 1;
  TAVO_TRY(sink(second));
  reached = 2;
  return {};
}

Result<int, int> from_lvalue(const Result<int, int>& r) {
  const int v = TAVO_TRY(r);
  return v + 1;
}

TEST(Try, PassesTheErrorOnOrGivesTheValue) {
  const struct {
    bool first, second;
    int reached, calls;
    long error; // 0: Ok
  } cases[] = {
      {true, true, 2, 2, 0},
      {false, true, 0, 1, 7},
      {true, false, 1, 2, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << c.second);
    int reached = -1;
    CALLS = 0;
    auto r = chain(c.first, c.second, reached);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(CALLS, c.calls); // each argument evaluated once
    if (c.error == 0)
      EXPECT_EQ(r.value(), "a long enough text to live on the heap");
    else
      EXPECT_EQ(r.error(), c.error);

    CALLS = 0;
    auto f = fmt_chain(c.first, c.second, reached);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(CALLS, c.calls);
    EXPECT_EQ(f.is_err(), c.error != 0);
  }
}

TEST(Try, AnLvalueIsCopiedNotMovedFrom) {
  const Result<int, int> ok(4);
  EXPECT_EQ(from_lvalue(ok).value(), 5);
  Result<int, int> bad = Err(9);
  EXPECT_EQ(from_lvalue(bad).error(), 9);
  EXPECT_EQ(bad.error(), 9);
}

} // namespace
