// The single-threaded cell: its borrow errors (Display through pad, Debug as the bare type name),
// the borrow rules and their panics, its Debug form; and the checked unwrap of optional values.
#include <tavo/cell.hpp>
#include <tavo/option.hpp>

#include <functional>
#include <optional>
#include <string>

#include "core/support.hpp"

namespace {

using namespace tavo::literals;
using tavo::cell::BorrowError;
using tavo::cell::BorrowMutError;
using tavo::test::render;

// The rows show where width and precision count. Display text has 24 characters, so width 30 adds
// six spaces and precision 7 cuts it to "already". Debug ignores both, so "BorrowError", 11
// characters long, gets no padding at width 15.
TEST(CellBorrowError, Formatting) {
  const BorrowError e;
  const BorrowMutError m;
  const struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {render("{}"_f, e), "already mutably borrowed"},
      {render("[{:>30}]"_f, e), "[      already mutably borrowed]"},
      {render("[{:.7}]"_f, e), "[already]"},
      {render("{:?}"_f, e), "BorrowError"},
      {render("[{:>15?}]"_f, e), "[BorrowError]"},
      {render("{}"_f, m), "already borrowed"},
      {render("[{:*^20}]"_f, m), "[**already borrowed**]"},
      {render("{:?}"_f, m), "BorrowMutError"},
      {render("[{:>20?}]"_f, m), "[BorrowMutError]"},
  };
  // Each row was rendered while the array was being built, so this loop only compares finished
  // strings by content.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(e.description(), tavo::Str("already mutably borrowed"));
  EXPECT_EQ(m.description(), tavo::Str("already borrowed"));
}

} // namespace

namespace {

using tavo::cell::RefCell;
using tavo::test::expect_panic;

// The cell is const throughout, so borrowing, writing through a guard, replace and take must all
// work on a const object.
TEST(RefCell, SharedBorrowsStackAndBlockTheMutableOne) {
  const RefCell<int> c(5);
  {
    auto a = c.borrow();
    auto b = c.borrow();
    auto d = a.clone();
    // Three guards are alive at once, each reading the same 5, hence 15.
    EXPECT_EQ(*a + *b + *d, 15);
    EXPECT_TRUE(c.try_borrow().is_ok());
    // This result holds an error, not a guard, so it leaves the three shared borrows as they were.
    auto m = c.try_borrow_mut();
    ASSERT_TRUE(m.is_err());
    EXPECT_EQ(render("{}"_f, m.error()), "already borrowed");
  }
  // Every shared borrow is gone: a mutable one succeeds and excludes everything else.
  {
    auto m = c.borrow_mut();
    *m = 9;
    EXPECT_TRUE(c.try_borrow().is_err());
    EXPECT_TRUE(c.try_borrow_mut().is_err());
    auto moved = std::move(m); // the borrow travels with the guard, released once
  }
  // Fails if moving the guard lost the release, since both the source and the moved-to guard are
  // gone by now.
  EXPECT_FALSE(c.is_borrowed());
  EXPECT_EQ(*c.borrow(), 9);
  // Both calls return the old value: replace hands back 9 and stores 4, then take hands back 4 and
  // leaves a default int, 0.
  EXPECT_EQ(c.replace(4), 9);
  EXPECT_EQ(c.take(), 4);
  EXPECT_EQ(*c.borrow(), 0);
}

TEST(RefCell, FailedBorrowsPanicAtTheCaller) {
  const RefCell<int> c(1);
  const struct {
    const char* name;
    std::function<void()> raise;
    unsigned line;
    const char* expected;
  } cases[] = {
      // clang-format off
      {"borrow while mutably borrowed",
       [&] { auto m = c.borrow_mut(); auto r = c.borrow(); }, __LINE__,
       "already mutably borrowed: BorrowError"},
      {"borrow_mut while borrowed",
       [&] { auto r = c.borrow(); auto m = c.borrow_mut(); }, __LINE__,
       "already borrowed: BorrowMutError"},
      {"borrow_mut while mutably borrowed",
       [&] { auto m = c.borrow_mut(); auto n = c.borrow_mut(); }, __LINE__,
       "already borrowed: BorrowMutError"},
      {"replace while borrowed",
       [&] { auto r = c.borrow(); (void)c.replace(3); }, __LINE__,
       "already borrowed: BorrowMutError"},
      // clang-format on
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto r = expect_panic(k.raise);
    EXPECT_EQ(r.message, k.expected);
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, k.line);
    // The guards taken before the panic were released while it unwound.
    EXPECT_FALSE(c.is_borrowed());
  }
  // Still 1, because the failing replace panicked before it stored its 3.
  EXPECT_EQ(*c.borrow(), 1);
}

TEST(RefCell, DebugShowsThePlaceholderWhileMutablyBorrowed) {
  const RefCell<int> c(7);
  EXPECT_EQ(render("{:?}"_f, c), "RefCell { value: 7 }");
  {
    auto r = c.borrow();
    EXPECT_EQ(render("{:?}"_f, c), "RefCell { value: 7 }");
    EXPECT_EQ(render("{:?}"_f, r), "7");
  }
  // Held to the end of the test, so both renderings below meet a live mutable borrow and must
  // print the placeholder instead of panicking.
  auto m = c.borrow_mut();
  EXPECT_EQ(render("{:?}"_f, c), "RefCell { value: <borrowed> }");
  EXPECT_EQ(render("{:#?}"_f, c), "RefCell {\n    value: <borrowed>,\n}");
}

TEST(OptionUnwrap, ValueOrPanicAtTheCaller) {
  std::optional<int> some = 3;
  const std::optional<int> none;
  tavo::unwrap(some) = 4; // an lvalue gives access to the stored value
  EXPECT_EQ(*some, 4);
  EXPECT_EQ(tavo::expect(std::optional<std::string>("x"), "msg"), "x");
  // The rows cover a const lvalue and a temporary; unwrap panics with a fixed text, expect with
  // exactly the caller's message.
  const struct {
    std::function<void()> raise;
    unsigned line;
    const char* expected;
  } cases[] = {
      {[&] { (void)tavo::unwrap(none); }, __LINE__, "called `Option::unwrap()` on a `None` value"},
      {[&] { (void)tavo::unwrap(std::optional<int>()); }, __LINE__,
       "called `Option::unwrap()` on a `None` value"},
      {[&] { (void)tavo::expect(none, "no value here"); }, __LINE__, "no value here"},
  };
  for (const auto& k : cases) {
    const auto r = expect_panic(k.raise);
    EXPECT_EQ(r.message, k.expected);
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, k.line);
  }
}

} // namespace
