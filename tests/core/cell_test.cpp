// The cell's borrow errors: Display through pad (so width and precision apply), Debug as the
// bare type name (so they do not), and the error description.
#include <tavo/cell.hpp>

#include "core/support.hpp"

namespace {

using namespace tavo::literals;
using tavo::cell::BorrowError;
using tavo::cell::BorrowMutError;
using tavo::test::render;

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
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(e.description(), tavo::Str("already mutably borrowed"));
  EXPECT_EQ(m.description(), tavo::Str("already borrowed"));
}

} // namespace
