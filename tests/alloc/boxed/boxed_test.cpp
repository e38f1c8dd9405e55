// Box<T> and Box<T[]>: layouts given to the allocator (also through a polymorphic base), object
// lifetimes, conversions to and from Vec, and formatting.
#include <tavo/boxed.hpp>

#include <string>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

namespace {

using namespace tavo;
using namespace tavo::literals;
using test::AllocCall;
using test::AllocFailure;
using test::AllocLog;
using test::expect_panic;
using test::render;

// Derived hides DESTROYED with a counter of its own, so destroying one Derived through a Base
// pointer adds one to each.
struct Base {
  static inline int DESTROYED = 0;
  virtual ~Base() { ++DESTROYED; }
  virtual int id() const { return 0; }
  int b = 1;
};
// The vtable pointer and the three words come before Base inside Derived, which is what moves Base
// off the start of the object.
struct Other {
  virtual ~Other() = default;
  std::uint64_t o[3] = {};
};
// Larger, over-aligned, and with Base not at offset 0.
struct alignas(32) Derived : Other, Base {
  static inline int DESTROYED = 0;
  ~Derived() override { ++DESTROYED; }
  int id() const override { return 7; }
  char payload[40] = {};
};

TEST(Box, SingleObjectLayouts) {
  AllocLog log;
  {
    Box<std::uint64_t> a(std::uint64_t{5});
    EXPECT_EQ(*a, 5u);
    Box<std::uint64_t> c = a.clone();
    *c = 6;
    EXPECT_EQ(*a, 5u);
    Box<std::uint64_t> moved = std::move(a);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_FALSE(a);
    EXPECT_EQ(std::move(moved).into_inner(), 5u);
    EXPECT_EQ(sizeof(Box<std::uint64_t>), sizeof(void*));
  }
  // Two allocations, for a and its clone; the move only takes over a's block. into_inner frees
  // that block first and c's follows at the end of the scope. A Dealloc entry holds 0, the
  // alignment and the size being freed.
  const std::vector<AllocCall> want = {
      {AllocCall::Alloc, 8, 8, 0},
      {AllocCall::Alloc, 8, 8, 0},
      {AllocCall::Dealloc, 0, 8, 8},
      {AllocCall::Dealloc, 0, 8, 8},
  };
  EXPECT_EQ(log.calls, want);
}

TEST(Box, ThroughAPolymorphicBaseFreesWithTheDerivedLayout) {
  AllocLog log;
  Base::DESTROYED = Derived::DESTROYED = 0;
  {
    Box<Base> b = make_box<Derived>();
    EXPECT_EQ(b->id(), 7);
    // dynamic_cast to void* gives the start of the whole Derived, so the box holds an address
    // inside its block and has to free from a different one.
    EXPECT_NE(static_cast<void*>(b.get()), dynamic_cast<void*>(b.get()));
    Box<Base> c = std::move(b);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
    EXPECT_FALSE(b);
  }
  EXPECT_EQ(Derived::DESTROYED, 1);
  EXPECT_EQ(Base::DESTROYED, 1);
  const std::vector<AllocCall> want = {
      {AllocCall::Alloc, sizeof(Derived), 32, 0},
      {AllocCall::Dealloc, 0, 32, sizeof(Derived)},
  };
  EXPECT_EQ(log.calls, want);
}

TEST(Box, FailedAllocationAndPanickingConstructor) {
  AllocLog log;
  log.refuse_from = 1;
  try {
    (void)make_box<int>(1);
    ADD_FAILURE() << "expected an allocation failure";
  } catch (const AllocFailure& f) {
    EXPECT_EQ(f.size, sizeof(int));
    EXPECT_EQ(f.align, alignof(int));
  }
  // Lifts the refusal, so that the next failure comes from the constructor and not from the
  // allocator.
  log.refuse_from = ~usize(0);
  struct Throws {
    Throws() { TAVO_PANIC("in the constructor"); }
  };
  auto r = expect_panic([] { (void)make_box<Throws>(); });
  EXPECT_EQ(r.message, "in the constructor");
  // A block taken for Throws has to be given back even though no Box came to own it.
  EXPECT_EQ(log.live_blocks(), 0u);
}

TEST(Box, Slices) {
  AllocLog log;
  Vec<int> v = Vec<int>::with_capacity(10);
  v.extend({1, 2, 3});
  log.clear_calls();
  Box<int[]> b = into_boxed_slice(std::move(v));
  // Room for 10 ints is 40 bytes and 3 ints need 12, so the conversion is a single shrinking
  // realloc.
  EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Realloc, 12, 4, 40}}));
  EXPECT_EQ(b.len(), 3u);
  EXPECT_EQ(b[2], 3);
  auto r = expect_panic([&] { (void)b[3]; });
  EXPECT_EQ(r.message, "index out of bounds: the len is 3 but the index is 3");
  EXPECT_EQ(render("{:?}"_f, b), "[1, 2, 3]");
  Box<int[]> c = b.clone();
  EXPECT_EQ(b, c);
  Vec<int> back = std::move(c).into_vec();
  EXPECT_EQ(back.capacity(), 3u);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_TRUE(c.is_empty());
  // Empty slices free nothing.
  log.clear_calls();
  {
    Box<int[]> e(Vec<int>{});
    Box<int[]> f;
    // An empty slice owns no block: its pointer is the alignment itself used as an address,
    // non-null and well aligned.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.data()), alignof(int));
  }
  EXPECT_TRUE(log.calls.empty());
}

TEST(Box, Formatting) {
  AllocLog log;
  EXPECT_EQ(render("{} {:?}"_f, Box<int>(4), Box<Str>(Str("x"))), "4 \"x\"");
}

} // namespace
