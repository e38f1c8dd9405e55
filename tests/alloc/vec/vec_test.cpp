// Vec<T>: the growth rule capacity by capacity and the allocator calls behind it, exact and
// fallible reservation, shrinking, the checks' messages, and element lifetimes.
#include <tavo/boxed.hpp>
#include <tavo/vec.hpp>

#include <cstring>
#include <iterator>
#include <limits>
#include <ranges>
#include <string>
#include <vector>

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

// Largest usize, used to build counts that wrap in the length or in the byte size. One expected
// message below spells out its 64-bit value.
constexpr usize MAX = std::numeric_limits<usize>::max();

struct Sixteen {
  std::uint64_t a, b;
};
// Aligned more strictly than ordinary allocations guarantee, so its alignment has to reach the
// allocator explicitly.
struct alignas(64) Over {
  char c[64];
};

// Pushes n default elements, returning the capacity after each push where it changed.
template <class T>
std::vector<usize> capacities_while_pushing(usize n) {
  Vec<T> v;
  std::vector<usize> seen;
  for (usize i = 0; i < n; ++i) {
    v.push(T{});
    // The empty test comes first because back() on an empty vector is undefined.
    if (seen.empty() || seen.back() != v.capacity()) seen.push_back(v.capacity());
  }
  return seen;
}

// One-byte elements start at a capacity of 8, the larger ones here at 4, and each growth doubles.
// Pushing 40 four-byte elements therefore passes 4, 8, 16 and 32 and ends at 64.
TEST(VecGrowth, DoublesFromTheMinimumCapacity) {
  AllocLog log;
  EXPECT_EQ(capacities_while_pushing<u8>(100), (std::vector<usize>{8, 16, 32, 64, 128}));
  EXPECT_EQ(capacities_while_pushing<std::uint32_t>(40), (std::vector<usize>{4, 8, 16, 32, 64}));
  EXPECT_EQ(capacities_while_pushing<std::uint64_t>(9), (std::vector<usize>{4, 8, 16}));
  EXPECT_EQ(capacities_while_pushing<Sixteen>(17), (std::vector<usize>{4, 8, 16, 32}));
  // C++ has no zero-sized objects: an empty class is a one-byte element.
  struct Empty {};
  EXPECT_EQ(capacities_while_pushing<Empty>(9), (std::vector<usize>{8, 16}));
}

TEST(VecGrowth, FirstAllocatesThenReallocatesWithTheOldLayout) {
  AllocLog log;
  {
    // The inner scope destroys v before the log is compared, so the final Dealloc is part of the
    // expected list.
    Vec<std::uint32_t> v;
    for (std::uint32_t i = 0; i < 9; ++i) v.push(i);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(v[i], i);
  }
  // Sizes are bytes, not elements: 4 elements of 4 bytes make 16, and the ninth push takes the
  // capacity to 16 elements or 64 bytes. Each old size must equal the previous new size.
  const std::vector<AllocCall> want = {
      {AllocCall::Alloc, 16, 4, 0},
      {AllocCall::Realloc, 32, 4, 16},
      {AllocCall::Realloc, 64, 4, 32},
      {AllocCall::Dealloc, 0, 4, 64},
  };
  EXPECT_EQ(log.calls, want);
}

TEST(VecGrowth, EmptyVecsNeverReachTheAllocator) {
  AllocLog log;
  {
    // Scoped so that the destructors run before the check: releasing an empty Vec must not call
    // the allocator either.
    Vec<std::uint64_t> a;
    // An empty Vec points at its alignment instead of null: a non-null, aligned address with no
    // memory behind it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()), alignof(std::uint64_t));
    Vec<u8> b = Vec<u8>::with_capacity(0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()), 1u);
    Vec<u8> c = Vec<u8>::from_iter(std::vector<u8>{});
    a.reserve(0);
    a.reserve_exact(0);
    EXPECT_TRUE(a.try_reserve(0).is_ok());
    b.shrink_to_fit();
    b.shrink_to(0);
    Vec<u8> d = b.clone();
    // A thousand copies of nothing is still length 0, so the count alone must not cause a request.
    Vec<u8> e = Vec<u8>::repeat(b, 1000);
    EXPECT_EQ(e.capacity(), 0u);
  }
  EXPECT_TRUE(log.calls.empty());
}

// reserve takes the largest of twice the capacity, len + additional and the minimum of 4;
// reserve_exact takes len + additional alone. With 10 of 10 used, asking for 1 more gives 20 or
// 11.
TEST(VecGrowth, ReserveRules) {
  AllocLog log;
  struct Case {
    const char* name;
    // additional counts from len, not from the capacity: 3 + 7 fits in 10, so the first case needs
    // no growth.
    usize start_cap, len, additional;
    bool exact;
    usize want_cap;
  } cases[] = {
      {"fits: nothing happens", 10, 3, 7, false, 10},
      {"doubling wins", 10, 10, 1, false, 20},
      {"a large request jumps to len + additional", 10, 10, 50, false, 60},
      {"minimum of four", 0, 0, 1, false, 4},
      {"exact ignores doubling", 10, 10, 1, true, 11},
      {"exact ignores the minimum", 0, 0, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec<std::uint32_t> v = Vec<std::uint32_t>::with_capacity(c.start_cap);
    for (usize i = 0; i < c.len; ++i) v.push(std::uint32_t(i));
    // Forgets the calls made while filling v, leaving only what the reservation does.
    log.clear_calls();
    if (c.exact)
      v.reserve_exact(c.additional);
    else
      v.reserve(c.additional);
    EXPECT_EQ(v.capacity(), c.want_cap);
    // Ties the two together: the allocator is called exactly when the capacity changes.
    EXPECT_EQ(log.calls.empty(), c.want_cap == c.start_cap);
    for (usize i = 0; i < c.len; ++i) EXPECT_EQ(v[i], i);
  }
  // An exact request for nothing on a byte buffer stays dangling.
  log.clear_calls();
  Vec<u8> b;
  b.reserve_exact(0);
  EXPECT_TRUE(log.calls.empty());
}

TEST(VecGrowth, CapacityOverflowPanicsAndTryReserveReportsIt) {
  AllocLog log;
  // With 3 elements, MAX and MAX - 2 wrap when the length is added. MAX / 4 + 1 does not, but
  // multiplied by 4 bytes it comes to MAX + 1 even before the length counts, so the byte size
  // needs its own check.
  Vec<std::uint32_t> v{1, 2, 3};
  // len + additional overflows, and (for 4-byte elements) the byte size overflows.
  for (usize additional : {MAX, MAX - 2, MAX / 4 + 1}) {
    SCOPED_TRACE(additional);
    auto r = expect_panic([&] { v.reserve(additional); });
    EXPECT_EQ(r.message, "capacity overflow");
    r = expect_panic([&] { v.reserve_exact(additional); });
    EXPECT_EQ(r.message, "capacity overflow");
    // The fallible form reports the same condition as a value, which must be distinguishable from
    // a refusal by the allocator.
    auto e = v.try_reserve(additional);
    ASSERT_TRUE(e.is_err());
    EXPECT_TRUE(e.error().is_capacity_overflow());
    EXPECT_EQ(render("{}"_f, e.error()),
              "memory allocation failed because the computed capacity exceeded the collection's "
              "maximum");
    EXPECT_EQ(render("{:?}"_f, e.error()), "CapacityOverflow");
    EXPECT_TRUE(v.try_reserve_exact(additional).is_err());
  }
  // None of the failed attempts may have touched the length, the capacity or the elements.
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(v, (Vec<std::uint32_t>{1, 2, 3}));
  // A count that is fine as a number but not in bytes: (MAX / 8 + 1) * 8 is MAX + 1.
  auto r = expect_panic([] { (void)Vec<std::uint64_t>::with_capacity(MAX / 8 + 1); });
  EXPECT_EQ(r.message, "capacity overflow");
}

TEST(VecGrowth, RefusedRequests) {
  AllocLog log;
  Vec<std::uint64_t> v{1, 2, 3};
  // Set after v has its 24 bytes, so only the larger requests below are refused.
  log.refuse_from = 1000;
  // Needs 3 + 200 = 203 elements of 8 bytes, 1624 in all. That is a valid size, so the request
  // does reach the allocator and the error carries the refused layout.
  auto e = v.try_reserve(200);
  ASSERT_TRUE(e.is_err());
  EXPECT_FALSE(e.error().is_capacity_overflow());
  EXPECT_EQ(e.error().layout(), alloc::Layout::from_size_align_unchecked(1624, 8));
  EXPECT_EQ(render("{}"_f, e.error()),
            "memory allocation failed because the memory allocator returned a error");
  EXPECT_EQ(render("{:?}"_f, e.error()),
            "AllocError { layout: Layout { size_: 1624, align_: 8 }, non_exhaustive: () }");
  EXPECT_EQ(render("{:#?}"_f, e.error()),
            "AllocError {\n    layout: Layout {\n        size_: 1624,\n        align_: 8,\n    },\n"
            "    non_exhaustive: (),\n}");
  // The old block stays valid and owned.
  EXPECT_EQ(v.capacity(), 3u);
  EXPECT_EQ(v, (Vec<std::uint64_t>{1, 2, 3}));
  // The infallible operations take the failure path with the refused layout.
  try {
    v.reserve(200);
    // Reached only if reserve returns, which would mean that the refusal went unnoticed.
    ADD_FAILURE() << "expected an allocation failure";
  } catch (const AllocFailure& f) {
    EXPECT_EQ(f.size, 1624u);
    EXPECT_EQ(f.align, 8u);
  }
  // The same failure without an earlier block: the very first request is refused, for 5000 bytes
  // at alignment 1.
  try {
    (void)Vec<u8>::with_capacity(5000);
    ADD_FAILURE() << "expected an allocation failure";
  } catch (const AllocFailure& f) {
    EXPECT_EQ(f.size, 5000u);
    EXPECT_EQ(f.align, 1u);
  }
  // The failure handler left by exception, and v must still own its old elements.
  EXPECT_EQ(v, (Vec<std::uint64_t>{1, 2, 3}));
}

TEST(VecGrowth, OverAlignedElementsGetAlignedMemory) {
  AllocLog log;
  Vec<Over> v;
  // Five pushes cross one growth, from 4 to 8, so both the first block and its replacement are
  // checked.
  for (int i = 0; i < 5; ++i) {
    v.push(Over{});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
  }
  ASSERT_FALSE(log.calls.empty());
  // Checks the alignment passed on, since a block could also land on a multiple of 64 by chance.
  for (const AllocCall& c : log.calls) EXPECT_EQ(c.align, 64u);
}

// A range of unknown length: the odd numbers below `limit`.
struct OddsBelow {
  int limit;
  struct It {
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    int v;
    int limit;
    int operator*() const { return v; }
    It& operator++() {
      v += 2;
      return *this;
    }
    void operator++(int) { v += 2; }
    // Uses >= because steps of two can jump over the limit: below 20 the values go from 19 to 21
    // and never equal it.
    bool operator==(std::default_sentinel_t) const { return v >= limit; }
  };
  It begin() const { return {1, limit}; }
  std::default_sentinel_t end() const { return {}; }
};
// Guards the premise of the next test: a sized range would take the exact path and never show the
// growth steps.
static_assert(std::ranges::input_range<OddsBelow> && !std::ranges::sized_range<OddsBelow>);

TEST(VecGrowth, FromIterOfUnknownLength) {
  AllocLog log;
  // The values are 1, 3 and so on up to 19, ten in all.
  Vec<int> v = Vec<int>::from_iter(OddsBelow{20});
  EXPECT_EQ(v.len(), 10u);
  EXPECT_EQ(v.capacity(), 16u);
  // The first element gets a buffer for just one, 4 bytes. After that the growth rule applies: the
  // minimum of 4 wins over doubling 1, then come 8 and 16 elements, the last being 64 bytes.
  const std::vector<AllocCall> want = {
      {AllocCall::Alloc, 4, 4, 0},
      {AllocCall::Realloc, 16, 4, 4},
      {AllocCall::Realloc, 32, 4, 16},
      {AllocCall::Realloc, 64, 4, 32},
  };
  EXPECT_EQ(log.calls, want);
  // A sized range allocates exactly its length once.
  log.clear_calls();
  Vec<int> w = Vec<int>::from_iter(std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(w.capacity(), 10u);
  EXPECT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(render("{:?}"_f, w), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");
}

TEST(VecShrink, ToZeroFreesAndForgetsTheBlock) {
  AllocLog log;
  Vec<std::uint32_t> v = Vec<std::uint32_t>::with_capacity(10);
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 0u);
  // The pointer is back at the dangling value, so the freed address is no longer reachable through
  // v.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()), alignof(std::uint32_t));
  EXPECT_EQ(log.live_blocks(), 0u);
  // Growing afterwards allocates afresh; the freed block is never handed back to the allocator.
  log.clear_calls();
  v.push(7);
  // Alloc and not Realloc, and the minimum of four elements again: the old capacity of 10 leaves
  // no trace.
  EXPECT_EQ(log.calls, (std::vector<AllocCall>{{AllocCall::Alloc, 16, 4, 0}}));
  v.clear();
  v.shrink_to(0);
  EXPECT_EQ(v.capacity(), 0u);
  v.shrink_to(0); // nothing left to free
  log.clear_calls();
}

TEST(VecShrink, ToAnAmount) {
  AllocLog log;
  Vec<std::uint32_t> v = Vec<std::uint32_t>::with_capacity(10);
  v.extend({1, 2, 3});
  // The limit is the capacity of 10, not the length of 3.
  auto r = expect_panic([&] { v.shrink_to(20); });
  EXPECT_EQ(r.message, "Tried to shrink to a larger capacity");
  log.clear_calls();
  v.shrink_to(5);
  EXPECT_EQ(v.capacity(), 5u);
  // The target is the larger of the length and the request, so 1 becomes 3 and no element is lost.
  v.shrink_to(1); // never below the length
  EXPECT_EQ(v.capacity(), 3u);
  v.shrink_to_fit(); // already there: no call
  const std::vector<AllocCall> want = {
      {AllocCall::Realloc, 20, 4, 40},
      {AllocCall::Realloc, 12, 4, 20},
  };
  // Both steps pass the current byte size as the old size, 40 and then 20; the panic and the last
  // shrink_to_fit add nothing.
  EXPECT_EQ(log.calls, want);
  EXPECT_EQ(v, (Vec<std::uint32_t>{1, 2, 3}));
}

TEST(VecChecks, MessagesAtTheCallersLocation) {
  AllocLog log;
  Vec<int> v{10, 20, 30};
  // The calls below are compared with line + 1 and line + 5, so nothing may be inserted between
  // here and the remove call.
  int line = __LINE__;
  auto r = expect_panic([&] { v.insert(4, 1); });
  EXPECT_EQ(r.message, "insertion index (is 4) should be <= len (is 3)");
  EXPECT_EQ(r.line, unsigned(line + 1));
  EXPECT_EQ(r.file, __FILE__);
  r = expect_panic([&] { (void)v.remove(3); });
  EXPECT_EQ(r.message, "removal index (is 3) should be < len (is 3)");
  EXPECT_EQ(r.line, unsigned(line + 5));
  r = expect_panic([&] { (void)v.swap_remove(7); });
  EXPECT_EQ(r.message, "swap_remove index (is 7) should be < len (is 3)");
  // Splitting at the length is allowed and yields an empty tail, so the first bad index is 4,
  // while remove already fails at 3.
  r = expect_panic([&] { (void)v.split_off(4); });
  EXPECT_EQ(r.message, "`at` split index (is 4) should be <= len (is 3)");
  r = expect_panic([&] { (void)v[3]; });
  EXPECT_EQ(r.message, "index out of bounds: the len is 3 but the index is 3");
  // Selects the const overload of the index operator, which needs the same bounds check.
  const Vec<int>& cv = v;
  r = expect_panic([&] { (void)cv[MAX]; });
  EXPECT_EQ(r.message, "index out of bounds: the len is 3 but the index is 18446744073709551615");
  // Each check comes before the edit, so the five refused calls and reads left the elements alone.
  EXPECT_EQ(v, (Vec<int>{10, 20, 30}));
}

TEST(VecOps, EditingAgainstStdVector) {
  AllocLog log;
  Vec<int> v;
  // Gets the same edit as v each time; a difference after any group of steps points at Vec.
  std::vector<int> oracle;
  auto same = [&] {
    // Must be fatal: std::equal below reads as many elements from the oracle as v has, so it may
    // only run when the lengths match.
    ASSERT_EQ(v.len(), oracle.size());
    EXPECT_TRUE(std::equal(v.begin(), v.end(), oracle.begin()));
  };
  for (int i = 0; i < 10; ++i) v.push(i), oracle.push_back(i);
  v.insert(0, -1), oracle.insert(oracle.begin(), -1);
  v.insert(5, 100), oracle.insert(oracle.begin() + 5, 100);
  v.insert(v.len(), 200), oracle.push_back(200);
  same();
  EXPECT_EQ(v.remove(3), 2);
  oracle.erase(oracle.begin() + 3);
  EXPECT_EQ(v.swap_remove(1), 0);
  // swap_remove fills the hole with the last element instead of shifting the rest, so the order
  // changes; the oracle does the same by hand.
  oracle[1] = oracle.back();
  oracle.pop_back();
  same();
  v.retain([](int x) { return x % 3 != 0; });
  std::erase_if(oracle, [](int x) { return x % 3 == 0; });
  same();
  Vec<int> tail = v.split_off(2);
  // The tail gets a buffer of its own with no spare room, while the front keeps its elements in
  // place.
  EXPECT_EQ(tail.capacity(), tail.len());
  EXPECT_EQ(v.len(), 2u);
  // Moves the six elements back and leaves tail empty but usable.
  v.append(tail);
  EXPECT_TRUE(tail.is_empty());
  same();
  v.extend_from_slice(v.as_slice()); // from itself, across a reallocation
  oracle.insert(oracle.end(), oracle.begin(), oracle.end());
  same();
  v.truncate(4), oracle.resize(4);
  v.resize(6, 9), oracle.resize(6, 9);
  same();
  EXPECT_EQ(v.pop(), std::optional<int>(9));
  oracle.pop_back();
  same();
  Vec<int> empty;
  // An empty Vec answers with nullopt or a null pointer here; only indexing panics.
  EXPECT_EQ(empty.pop(), std::nullopt);
  EXPECT_EQ(empty.first(), nullptr);
  EXPECT_TRUE(v.contains(-1));
  EXPECT_FALSE(v.contains(2));
}

TEST(VecOps, CopiesMovesAndComparisons) {
  AllocLog log;
  Vec<int> a{1, 2, 3};
  a.reserve(10);
  Vec<int> b = a;
  EXPECT_EQ(b.capacity(), 3u); // a copy allocates exactly the length
  EXPECT_EQ(a, b);
  Vec<int> c = std::move(a);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_TRUE(a.is_empty());
  EXPECT_EQ(a.capacity(), 0u);
  // The reservation on a needed 3 + 10 = 13, more than twice 3, and the move handed that buffer
  // over unchanged.
  EXPECT_EQ(c.capacity(), 13u);
  // Copy-assignment keeps a buffer that is large enough.
  c.clear();
  c.push(4);
  log.clear_calls();
  // The three elements fit into the 13 slots, so they are copied into the existing buffer.
  c = b;
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(c, b);
  EXPECT_EQ(c.capacity(), 13u);
  EXPECT_LT((Vec<int>{1, 2}), (Vec<int>{1, 3}));
  // When one is a prefix of the other, the shorter one sorts first.
  EXPECT_LT((Vec<int>{1, 2}), (Vec<int>{1, 2, 0}));
  std::span<const int> s = b;
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(render("{:?}"_f, b), "[1, 2, 3]");
  // The alternate form puts each element on a line of its own with a trailing comma, after the
  // last one too.
  EXPECT_EQ(render("{:#?}"_f, Vec<int>{7}), "[\n    7,\n]");
  EXPECT_EQ(render("{:?}"_f, Vec<Vec<int>>{{}, {1}}), "[[], [1]]");
  EXPECT_EQ(render("{:?}"_f, Vec<Str>{"a\"b"}), "[\"a\\\"b\"]");
}

TEST(VecOps, Repeat) {
  AllocLog log;
  const u8 ab[] = {'a', 'b'};
  Vec<u8> r = Vec<u8>::repeat(ab, 5);
  EXPECT_EQ(std::string(r.begin(), r.end()), "ababababab");
  EXPECT_EQ(r.capacity(), 10u);
  // The counts include powers of two and their neighbours, where copying by doubling the filled
  // part would leave no remainder, a small one or a large one.
  for (usize n : {1, 2, 3, 7, 8, 9, 100}) {
    Vec<u8> x = Vec<u8>::repeat(ab, n);
    std::string want;
    for (usize i = 0; i < n; ++i) want += "ab";
    EXPECT_EQ(std::string(x.begin(), x.end()), want);
  }
  // 2 * (MAX / 2 + 1) is MAX + 1 and wraps to 0, which must not pass as an empty result.
  auto p = expect_panic([&] { (void)Vec<u8>::repeat(ab, MAX / 2 + 1); });
  EXPECT_EQ(p.message, "capacity overflow");
}

// Counts the live objects; each carries a self pointer, so a bytewise move is detected.
struct Tracked {
  // Raised by every constructor and lowered by the destructor, so it returns to 0 only if each
  // object is destroyed exactly once.
  static inline int LIVE = 0;
  static inline int CONSTRUCTED = 0;
  int value;
  // Set to the object's own address on construction. After a plain byte copy it still holds the
  // old address, which the destructor notices.
  const Tracked* self;
  explicit Tracked(int v = 0) : value(v), self(this) { ++LIVE, ++CONSTRUCTED; }
  Tracked(const Tracked& o) : value(o.value), self(this) { ++LIVE, ++CONSTRUCTED; }
  // The source still counts as live after a move, so the container has to destroy it as well.
  Tracked(Tracked&& o) noexcept : value(o.value), self(this) { ++LIVE, ++CONSTRUCTED; }
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): a plain value copy is safe on itself
  Tracked& operator=(const Tracked& o) {
    // Copies the value alone; self has to keep pointing at this object. As no move assignment is
    // declared, assigning from a temporary ends up here too.
    value = o.value;
    return *this;
  }
  ~Tracked() {
    EXPECT_EQ(self, this) << "moved bytewise";
    --LIVE;
  }
  bool operator==(const Tracked& o) const { return value == o.value; }
};

TEST(VecLifetimes, EveryElementIsDestroyedOnce) {
  AllocLog log;
  Tracked::LIVE = 0;
  {
    Vec<Tracked> v;
    for (int i = 0; i < 20; ++i) v.emplace_back(i);
    EXPECT_EQ(Tracked::LIVE, 20);
    v.insert(3, Tracked(100));
    (void)v.remove(0);
    (void)v.swap_remove(0);
    // 20 + 1 inserted - 2 removed = 19; the temporary passed to insert is already gone.
    EXPECT_EQ(Tracked::LIVE, 19);
    v.retain([](const Tracked& t) { return t.value % 2 == 0; });
    Vec<Tracked> w = v.clone();
    Vec<Tracked> tail = w.split_off(2);
    w.append(tail);
    v.truncate(3);
    v.shrink_to_fit();
    // shrink_to_fit left no spare slot, so the push moves to a new buffer while its argument still
    // refers into the old one. The value must be copied before that buffer is released.
    v.push(v[0]); // one of its own elements, across a reallocation
    EXPECT_EQ(v[3].value, v[0].value);
    v.emplace_back(v[1]);
    EXPECT_EQ(v[4].value, v[1].value);
    EXPECT_TRUE(v.pop().has_value());
    v.resize(8, Tracked(5));
    v.shrink_to_fit();
    // The same hazard with many copies: the length and capacity are 8, and all twelve new elements
    // are made from one that is being relocated.
    v.resize(20, v[1]); // one of its own elements, across a reallocation
    EXPECT_EQ(v[19].value, v[1].value);
    // Assigns fewer elements over more, so the surplus of the old twenty must be destroyed.
    v = w;
    EXPECT_EQ(v, w);
    Vec<Tracked> moved = std::move(w);
    EXPECT_GT(Tracked::LIVE, 0);
  }
  EXPECT_EQ(Tracked::LIVE, 0);
}

TEST(VecLifetimes, ElementsWithoutBytewiseMovesNeverGoThroughRealloc) {
  AllocLog log;
  {
    Vec<Tracked> v;
    for (int i = 0; i < 9; ++i) v.emplace_back(i);
    // The request is below the length of 9, so the capacity drops from 16 to 9 and the elements
    // move to a smaller block.
    v.shrink_to(5);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v[usize(i)].value, i);
  }
  // Realloc copies bytes without running constructors, so these elements need a fresh block, a
  // move of each one and then a Dealloc.
  for (const AllocCall& c : log.calls) EXPECT_NE(c.kind, AllocCall::Realloc) << to_string(c);
  EXPECT_EQ(Tracked::LIVE, 0);
}

// Destroyed elements record their value; the one marked `bomb` panics from its destructor.
struct Bomb {
  // Records destruction in order; a test clears it when its own objects are in place.
  static inline std::vector<int> DESTROYED;
  int value;
  bool bomb;
  bool owned = true; // false once moved from
  explicit Bomb(int v, bool b = false) : value(v), bomb(b) {}
  // The source is marked as no longer owned, so relocation and temporaries neither add records nor
  // set off the panic a second time.
  Bomb(Bomb&& o) noexcept : value(o.value), bomb(o.bomb) { o.owned = false; }
  // Destructors are noexcept by default, and a panic thrown from one would then end the process
  // instead of reaching the test.
  ~Bomb() noexcept(false) {
    if (!owned) return;
    // Recorded before the panic, so the element that blows up is counted as destroyed as well.
    DESTROYED.push_back(value);
    if (bomb) TAVO_PANIC("bomb {}", value);
  }
};
// Move assignment destroys the old elements, so it can promise not to throw only if their
// destructors do. The same goes for clear and for a boxed array.
static_assert(std::is_nothrow_move_assignable_v<Vec<Tracked>>);
static_assert(!std::is_nothrow_move_assignable_v<Vec<Bomb>>);
static_assert(!noexcept(std::declval<Vec<Bomb>&>().clear()));
static_assert(std::is_nothrow_move_assignable_v<Box<Bomb[]>> == false);
// A type can hold a Vec of itself: the Vec's destructor does not ask about T's, nor its copy
// operations about T's copy constructor before they are used.
struct Tree {
  Vec<Tree> kids;
};
// Tree's implicit destructor takes its exception specification from its member, so a Vec that
// asked about Tree in turn would go round in a circle.
static_assert(std::is_nothrow_destructible_v<Tree>);
static_assert(std::is_copy_constructible_v<Tree> && std::is_copy_assignable_v<Tree>);

TEST(VecLifetimes, SelfHoldingTypeCopiesDeeply) {
  Tree root;
  root.kids.push(Tree{});
  root.kids[0].kids.push(Tree{});
  Tree copy = root;
  ASSERT_EQ(copy.kids.len(), 1u);
  EXPECT_EQ(copy.kids[0].kids.len(), 1u);
  // Distinct buffers show a real copy; a shared one would be freed twice.
  EXPECT_NE(copy.kids.data(), root.kids.data());
  Tree other;
  other = copy;
  EXPECT_EQ(other.kids[0].kids.len(), 1u);
}

TEST(VecLifetimes, PanickingDestructorsDestroyTheRestAndFreeTheBuffer) {
  auto three = [] {
    Vec<Bomb> v;
    // Room for all three up front, so filling v never relocates and only the temporaries are moved
    // from.
    v.reserve(3);
    for (int i = 1; i <= 3; ++i) v.push(Bomb(i, i == 2));
    return v;
  };
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer.
    void (*run)(Vec<Bomb>& v);
  } cases[] = {
      {"move-assignment", [](Vec<Bomb>& v) { v = Vec<Bomb>::with_capacity(1); }},
      {"clear", [](Vec<Bomb>& v) { v.clear(); }},
      {"truncate", [](Vec<Bomb>& v) { v.truncate(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AllocLog log; // checks on destruction that every block was freed
    Vec<Bomb> v = three();
    // Starts the record after v is built, so it holds only what the operation destroys.
    Bomb::DESTROYED.clear();
    auto p = expect_panic([&] { c.run(v); });
    EXPECT_EQ(p.message, "bomb 2");
    // Element 3 is still destroyed after the panic of 2, and each value appears once.
    EXPECT_EQ(Bomb::DESTROYED, (std::vector<int>{1, 2, 3}));
    // The length is already 0 when the panic arrives, so v's own destructor does not destroy the
    // elements again.
    EXPECT_EQ(v.len(), 0u);
    // Only this case swaps buffers: v must already own the new one when the old elements panic.
    // The other two keep their buffer until v goes out of scope.
    if (std::string(c.what) == "move-assignment") {
      EXPECT_EQ(v.capacity(), 1u) << "holds the new buffer";
      EXPECT_EQ(log.live_blocks(), 1u) << "the old buffer is freed";
    }
  }
}

TEST(BoxLifetimes, PanickingDestructorsStillFreeTheMemory) {
  AllocLog log;
  Bomb::DESTROYED.clear();
  Box<Bomb> b = Box<Bomb>::make(Bomb(7, true));
  // The old value panics while being replaced, yet the assignment has taken effect: b holds 8
  // afterwards and the memory of 7 is freed.
  auto p = expect_panic([&] { b = Box<Bomb>::make(Bomb(8)); });
  EXPECT_EQ(p.message, "bomb 7");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->value, 8);
  Vec<Bomb> v;
  v.push(Bomb(1, true));
  v.push(Bomb(2));
  // Takes the elements over from v, so from here on arr alone destroys them.
  Box<Bomb[]> arr(std::move(v));
  // The first element panics, the second is still destroyed, and arr ends up empty.
  p = expect_panic([&] { arr = Box<Bomb[]>(); });
  EXPECT_EQ(p.message, "bomb 1");
  EXPECT_EQ(arr.len(), 0u);
  b = Box<Bomb>();
  // 7 from the first assignment, 1 and 2 from the array, 8 from the reset of b. A repeated value
  // would mean a double destruction, and the log checks the memory at the end.
  EXPECT_EQ(Bomb::DESTROYED, (std::vector<int>{7, 1, 2, 8}));
}

} // namespace
