// The unstable sort against std::sort on the usual input shapes, its parts on their own, and
// the guarantee that a throwing comparison loses or duplicates no element.
#include <algorithm>
#include <compare>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <tavo/sort.hpp>

#include "support/tracked.hpp"

namespace {
using tavo::usize;
namespace sort = tavo::slice::detail;

// Each shape is one pattern of keys that make() fills in. The tests cross these shapes with a list
// of lengths, so a failure message prints the shape as its number, 0 for Random up to 6 for Equal.
enum class Shape { Random, Sorted, Reversed, Sawtooth, FewUnique, OrganPipe, Equal };
const Shape SHAPES[] = {Shape::Random,    Shape::Sorted,    Shape::Reversed, Shape::Sawtooth,
                        Shape::FewUnique, Shape::OrganPipe, Shape::Equal};
// Lengths come in close groups such as 19, 20, 21 and 255 to 258, so a mistake by one at a change
// of method shows up. 0 and 1 cover slices with nothing to compare.
const usize SIZES[] = {0,   1,   2,   3,   19,  20,  21,  49,  50,   51,  127,
                       128, 129, 255, 256, 257, 258, 300, 513, 1000, 4099};

// Fills n keys from the index or from the caller's generator, which is taken by reference so that
// successive calls go on with its sequence. Values stay small (at most 4n, or a constant up to
// 16), which lets callers narrow them to 32-bit integers without loss.
std::vector<std::uint64_t> make(Shape shape, usize n, std::mt19937_64& rng) {
  std::vector<std::uint64_t> v(n);
  for (usize i = 0; i < n; ++i) {
    switch (shape) {
    case Shape::Random: v[i] = rng() % (n * 4 + 1); break;
    case Shape::Sorted: v[i] = i; break;
    case Shape::Reversed: v[i] = n - i; break;
    case Shape::Sawtooth: v[i] = i % 17; break;
    case Shape::FewUnique: v[i] = rng() % 4; break;
    // Rises and then falls: for n = 6 the keys are 0, 1, 2, 3, 2, 1.
    case Shape::OrganPipe: v[i] = i < n / 2 ? i : n - i; break;
    case Shape::Equal: v[i] = 7; break;
    }
  }
  return v;
}

TEST(SortUnstable, MatchesStdSortOnEveryShapeAndSize) {
  std::mt19937_64 rng(1);
  for (Shape shape : SHAPES)
    for (usize n : SIZES) {
      auto v = make(shape, n, rng);
      auto expect = v;
      // Equal integers cannot be told apart, so the result of an unstable sort can be compared
      // element by element with std::sort.
      std::sort(expect.begin(), expect.end());
      // A comparison other than `<` on integers takes the general path.
      auto general = v;
      tavo::slice::sort_unstable_by(general,
                                    [](std::uint64_t a, std::uint64_t b) { return a < b; });
      ASSERT_EQ(general, expect) << int(shape) << " " << n;
      // Signed integers, around zero.
      std::vector<std::int32_t> s(n), s_expect(n);
      // Subtracting n after the cast to a signed type moves keys below zero: Sorted with n = 3
      // becomes -3, -2, -1.
      for (usize i = 0; i < n; ++i) s[i] = std::int32_t(v[i]) - std::int32_t(n);
      s_expect = s;
      std::sort(s_expect.begin(), s_expect.end());
      tavo::slice::sort_unstable(s);
      ASSERT_EQ(s, s_expect) << int(shape) << " " << n;
      // Sorted last because it works in place, and both copies above need v in its original order.
      tavo::slice::sort_unstable(v);
      ASSERT_EQ(v, expect) << int(shape) << " " << n;
    }
}

TEST(SortUnstable, ByCompareAndByKey) {
  std::mt19937_64 rng(2);
  auto v = make(Shape::Random, 500, rng);
  auto expect = v;
  std::sort(expect.begin(), expect.end(), std::greater<>());
  auto w = v;
  // The callback may return an ordering or a bool. Swapping the operands of <=> gives descending
  // order, the same as a > b below.
  tavo::slice::sort_unstable_by(w, [](std::uint64_t a, std::uint64_t b) { return b <=> a; });
  EXPECT_EQ(w, expect);
  w = v;
  tavo::slice::sort_unstable_by(w, [](std::uint64_t a, std::uint64_t b) { return a > b; });
  EXPECT_EQ(w, expect);
  w = v;
  // Complementing an unsigned key reverses its order, so ascending keys give descending values.
  tavo::slice::sort_unstable_by_key(w, [](std::uint64_t a) { return ~a; });
  EXPECT_EQ(w, expect);
  // A span over part of an array sorts only that part.
  std::uint64_t arr[] = {5, 4, 3, 2, 1};
  // The span covers 4, 3, 2 only. The 5 and the 1 would both move if the sort reached past either
  // end.
  tavo::slice::sort_unstable(std::span(arr).subspan(1, 3));
  EXPECT_EQ(std::vector<std::uint64_t>(arr, arr + 5), (std::vector<std::uint64_t>{5, 2, 3, 4, 1}));
}

TEST(SortUnstable, Strings) {
  std::mt19937_64 rng(3);
  std::vector<std::string> v;
  // Strings have 1 to 32 characters and many share a numeric prefix. The two generator calls may
  // run in either order, which is harmless because the expected result is sorted from the same
  // strings.
  for (int i = 0; i < 700; ++i)
    v.push_back(std::to_string(rng() % 300) + std::string(rng() % 30, 'x'));
  auto expect = v;
  std::sort(expect.begin(), expect.end());
  tavo::slice::sort_unstable(v);
  EXPECT_EQ(v, expect);
}

// Sorted input returns after the partial insertion sort; strictly descending input is reversed
// during pivot choice and then found sorted: both take a linear number of comparisons.
TEST(SortUnstable, PresortedInputIsLinear) {
  for (bool descending : {false, true}) {
    std::vector<int> v(1000);
    for (int i = 0; i < 1000; ++i) v[i] = descending ? 1000 - i : i;
    usize calls = 0;
    tavo::slice::sort_unstable_by(v, [&](int a, int b) {
      ++calls;
      return a < b;
    });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // One pass over 1000 elements takes 999 comparisons, so 1100 leaves about 100 for choosing a
    // pivot. A sort doing n log n work would need nearly 10000.
    EXPECT_LT(calls, 1100u) << descending;
  }
}

TEST(SortUnstable, Parts) {
  std::mt19937_64 rng(4);
  std::less<std::uint64_t> less;
  for (usize n : SIZES) {
    auto v = make(Shape::Random, n, rng);
    auto expect = v;
    std::sort(expect.begin(), expect.end());
    auto h = v;
    sort::heapsort(h.data(), n, less);
    EXPECT_EQ(h, expect);
    auto ins = v;
    sort::insertion_sort(ins.data(), n, less);
    EXPECT_EQ(ins, expect);
    // partial_insertion_sort: true exactly when it leaves the slice sorted.
    auto p = v;
    bool sorted = sort::partial_insertion_sort(p.data(), n ? n : 1, less);
    if (n) {
      EXPECT_EQ(sorted, std::is_sorted(p.begin(), p.end()));
    }
    // Block partition: everything less than the pivot first, and the returned count right.
    if (n > 1) {
      auto q = v;
      // The pivot is copied out because partitioning may move q[0]. Being one of the elements, it
      // is never less than itself, so mid stays below n.
      std::uint64_t pivot = q[0];
      usize mid = sort::partition_in_blocks(q.data(), n, pivot, less);
      EXPECT_EQ(mid, usize(std::count_if(v.begin(), v.end(), [&](auto x) { return x < pivot; })));
      for (usize i = 0; i < n; ++i) EXPECT_EQ(q[i] < pivot, i < mid);
      // Sorting the partitioned slice and comparing it with the expected order shows that
      // partitioning only rearranged the elements.
      std::sort(q.begin(), q.end());
      EXPECT_EQ(q, expect);
    }
  }
  // Two out-of-order pairs in a long slice are fixed; in a short one nothing is shifted.
  std::vector<int> a(60);
  std::iota(a.begin(), a.end(), 0);
  std::swap(a[10], a[11]);
  std::swap(a[40], a[41]);
  std::less<int> iless;
  EXPECT_TRUE(sort::partial_insertion_sort(a.data(), a.size(), iless));
  std::vector<int> b = {0, 2, 1, 3};
  EXPECT_FALSE(sort::partial_insertion_sort(b.data(), b.size(), iless));
  EXPECT_EQ(b, (std::vector<int>{0, 2, 1, 3}));
}

TEST(SortUnstable, BreakPatternsSwapsThreeElements) {
  std::vector<int> v(1000);
  std::iota(v.begin(), v.end(), 0);
  sort::break_patterns(v.data(), v.size());
  usize moved = 0;
  // Counts positions that no longer hold their own index. Three swaps touch at most six positions,
  // hence the upper limit.
  for (int i = 0; i < 1000; ++i) moved += v[i] != i;
  EXPECT_GT(moved, 0u);
  EXPECT_LE(moved, 6u);
  auto w = v;
  std::sort(w.begin(), w.end());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(w[i], i);
}

// ---- throwing comparisons ----
using tavo::test::Boom;
using tavo::test::check_intact;
using tavo::test::Tracked;

TEST(SortUnstable, ThrowingComparisonLosesNothing) {
  std::mt19937_64 rng(5);
  for (Shape shape : SHAPES)
    for (usize n : {21, 60, 300, 2000}) {
      auto keys = make(shape, n, rng);
      // Count the comparisons of a full sort, then throw at several points along the way.
      usize total = 0;
      {
        std::vector<std::uint64_t> k = keys;
        tavo::slice::sort_unstable_by(k, [&](auto a, auto b) {
          ++total;
          return a < b;
        });
      }
      // Sorting n keys takes at least n - 1 comparisons, so with 21 or more elements total / 3 is
      // at least 6. No entry is zero, which the counter below could never equal.
      for (usize at : {usize(1), total / 3, total / 2, total - 1}) {
        std::vector<Tracked> v;
        v.reserve(n);
        for (usize i = 0; i < n; ++i) v.emplace_back(int(keys[i]), int(i));
        usize calls = 0;
        bool thrown = false;
        try {
          tavo::slice::sort_unstable_by(v, [&](const Tracked& a, const Tracked& b) {
            // Counting on integers first works only if this sort makes the same comparisons in the
            // same order, so both callbacks must order by key alone.
            if (++calls == at) throw Boom{};
            return a.key < b.key;
          });
        } catch (const Boom&) {
          thrown = true;
        }
        EXPECT_TRUE(thrown);
        check_intact(v);
      }
    }
}

TEST(SortUnstable, InconsistentComparisonsTerminate) {
  std::mt19937_64 rng(6);
  for (usize n : {20, 21, 100, 1000}) {
    std::vector<Tracked> v;
    v.reserve(n);
    for (usize i = 0; i < n; ++i) v.emplace_back(int(rng() % 50), int(i));
    // Always answering true claims both a < b and b < a. No order can be expected, so the test
    // only requires that the sort returns with its elements intact; the second sort answers at
    // random.
    tavo::slice::sort_unstable_by(v, [](const Tracked&, const Tracked&) { return true; });
    check_intact(v);
    tavo::slice::sort_unstable_by(v,
                                  [&](const Tracked&, const Tracked&) { return rng() % 2 == 0; });
    check_intact(v);
  }
}

} // namespace
