// Layout and the allocator errors: validation, and the exact Display and Debug texts.
#include <tavo/alloc.hpp>

#include <limits>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using alloc::Layout;
using test::render;

constexpr usize MAX = std::numeric_limits<usize>::max();

// An alignment must be a power of two, and the size rounded up to it must still fit in usize. MAX
// - 7 is already a multiple of 8 and passes, while MAX - 6 would round up to 2^64. In the same way
// 2 rounds up to 2^63 and passes, but 2^63 + 1 would need 2^64.
TEST(Layout, FromSizeAlign) {
  struct Case {
    usize size, align;
    bool ok;
  } cases[] = {
      {0, 1, true},
      {24, 8, true},
      {1, 4096, true},
      {0, 0, false},
      {8, 3, false},
      {8, 24, false},
      {MAX, 1, true},
      {MAX - 7, 8, true},
      {MAX - 6, 8, false},
      {2, usize(1) << 63, true},
      {(usize(1) << 63) + 1, usize(1) << 63, false},
  };
  for (const Case& c : cases) {
    auto l = Layout::from_size_align(c.size, c.align);
    EXPECT_EQ(l.is_ok(), c.ok) << c.size << ", " << c.align;
    if (l.is_ok()) {
      // The size is kept as given, not rounded: size 1 with alignment 4096 stays 1.
      EXPECT_EQ(l->size(), c.size);
      EXPECT_EQ(l->align(), c.align);
    }
  }
  EXPECT_EQ(Layout::of<std::uint64_t>(), Layout::from_size_align_unchecked(8, 8));
  EXPECT_EQ(*Layout::array<std::uint32_t>(6), Layout::from_size_align_unchecked(24, 4));
  // MAX / 4 + 1 elements of four bytes make 2^64 bytes, which would wrap to 0, so the
  // multiplication has to be checked.
  EXPECT_TRUE(Layout::array<std::uint32_t>(MAX / 4 + 1).is_err());
}

TEST(Layout, Texts) {
  EXPECT_EQ(render("{:?}"_f, Layout::from_size_align_unchecked(24, 8)),
            "Layout { size_: 24, align_: 8 }");
  EXPECT_EQ(render("{}"_f, alloc::LayoutErr{}), "invalid parameters to Layout::from_size_align");
  EXPECT_EQ(render("{:?}"_f, alloc::LayoutErr{}), "LayoutErr { private: () }");
  EXPECT_EQ(render("{}"_f, alloc::AllocError{}), "memory allocation failed");
  EXPECT_EQ(render("{:?}"_f, alloc::AllocError{}), "AllocError");
  EXPECT_EQ(render("{:?}"_f, alloc::Global{}), "Global");
  // Result's unwrap shows the error's Debug form.
  auto r = test::expect_panic([] { (void)Layout::from_size_align(1, 3).unwrap(); });
  EXPECT_EQ(r.message, "called `Result::unwrap()` on an `Err` value: LayoutErr { private: () }");
}

TEST(TryReserveError, DisplayStopsAtTheFirstFailedWrite) {
  const TryReserveError errors[] = {
      TryReserveError::capacity_overflow(),
      TryReserveError::alloc_error(Layout::from_size_align_unchecked(1, 1))};
  // Refuses its first write only.
  struct FirstFails : fmt::Write {
    int calls = 0;
    fmt::Result write_str(Str) override {
      // The refused write is counted too. Later writes would succeed, so an implementation that
      // ignored the first error and went on would show up as a count above 1.
      if (calls++ == 0) return fmt::Error{};
      return {};
    }
  };
  for (const TryReserveError& e : errors) {
    FirstFails sink;
    fmt::Formatter f(sink);
    EXPECT_TRUE(e.fmt_display(f).is_err());
    EXPECT_EQ(sink.calls, 1);
  }
}

TEST(Allocation, HandleAllocErrorReachesTheHandlerWithTheLayout) {
  try {
    // The handler installed for the tests throws, which is how the size and alignment it received
    // become visible here.
    alloc::handle_alloc_error(Layout::from_size_align_unchecked(123, 16));
  } catch (const test::AllocFailure& f) {
    EXPECT_EQ(f.size, 123u);
    EXPECT_EQ(f.align, 16u);
    return;
  }
}

TEST(Allocation, StandaloneHandlerPanics) {
  // The alignment is passed as well, but the message names the size alone.
  auto r = test::expect_panic([] { __tdl_oom(4096, 8); });
  EXPECT_EQ(r.message, "memory allocation of 4096 bytes failed");
}

} // namespace
