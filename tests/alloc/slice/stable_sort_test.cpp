// The stable merge sort against std::stable_sort on keyed pairs (so stability shows), its
// allocations, and the guarantee that a throwing comparison loses or duplicates no element.
#include <tavo/sort.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

#include "support/tracked.hpp"

namespace {
using namespace tavo;
using test::AllocCall;
using test::AllocLog;

enum class Shape { Random, Sorted, Reversed, Sawtooth, FewUnique, OrganPipe, DescendingRuns };
const Shape SHAPES[] = {Shape::Random,    Shape::Sorted,    Shape::Reversed,      Shape::Sawtooth,
                        Shape::FewUnique, Shape::OrganPipe, Shape::DescendingRuns};
// The small sizes step across 10, 20 and 40, so that lengths just below, at and just above each of
// them are sorted.
const usize SIZES[] = {0,  1,  2,  9,  10,  11,  19,  20,  21,   22,   39,
                       40, 41, 64, 99, 100, 257, 500, 999, 1000, 4001, 20000};

struct Item {
  std::uint32_t key;
  std::uint32_t seq; // input position: equal keys must keep it in order
  // Equality includes seq, so a result with the right keys but two equal items swapped does not
  // match the expected one.
  bool operator==(const Item&) const = default;
};

// Takes the generator by reference, so each call continues its sequence: the data differs between
// calls but is the same on each run of the test.
std::vector<Item> make(Shape shape, usize n, std::mt19937_64& rng) {
  std::vector<Item> v(n);
  for (usize i = 0; i < n; ++i) {
    std::uint32_t k = 0;
    switch (shape) {
    // Keys lie in 0..n/2, so duplicates are common. The + 1 keeps the divisor from being 0 when n
    // is 1.
    case Shape::Random: k = std::uint32_t(rng() % (n / 2 + 1)); break;
    case Shape::Sorted: k = std::uint32_t(i / 3); break;
    case Shape::Reversed: k = std::uint32_t(n - i); break;
    case Shape::Sawtooth: k = std::uint32_t(i % 23); break;
    case Shape::FewUnique: k = std::uint32_t(rng() % 3); break;
    // Rises and then falls: n = 6 gives 0 1 2 3 2 1.
    case Shape::OrganPipe: k = std::uint32_t(i < n / 2 ? i : n - i); break;
    // For n = 6 the keys are 3 2 2 1 1 0. They descend, but not strictly, so reversing the whole
    // input as one run would swap equal neighbours and break stability.
    case Shape::DescendingRuns: k = std::uint32_t((n - i) / 2); break; // equal neighbours
    }
    v[i] = Item{k, std::uint32_t(i)};
  }
  return v;
}

TEST(MergeSort, StableLikeStdStableSort) {
  std::mt19937_64 rng(1);
  auto by_key = [](const Item& a, const Item& b) { return a.key < b.key; };
  for (Shape shape : SHAPES)
    for (usize n : SIZES) {
      auto v = make(shape, n, rng);
      auto expect = v;
      std::stable_sort(expect.begin(), expect.end(), by_key);
      // Each variant sorts a fresh copy of the same input, because sorting an already sorted one
      // would prove little.
      auto a = v;
      slice::sort_by(a, by_key);
      ASSERT_EQ(a, expect) << int(shape) << " " << n;
      auto b = v;
      slice::sort_by_key(b, [](const Item& x) { return x.key; });
      ASSERT_EQ(b, expect) << int(shape) << " " << n;
      auto c = v;
      // Here the comparison returns an ordering instead of a bool; sort_by has to give the same
      // result for both kinds.
      slice::sort_by(c, [](const Item& x, const Item& y) { return x.key <=> y.key; });
      ASSERT_EQ(c, expect) << int(shape) << " " << n;
    }
}

// Integers compared with `<` start their runs with a sorting network; the result must still be
// std::stable_sort's (for integers, the sorted sequence).
TEST(MergeSort, IntegersLikeStdStableSort) {
  std::mt19937_64 rng(2);
  for (Shape shape : SHAPES)
    for (usize n : SIZES) {
      auto items = make(shape, n, rng);
      std::vector<std::uint64_t> u(n);
      std::vector<std::int16_t> s(n);
      for (usize i = 0; i < n; ++i) {
        u[i] = items[i].key;
        // Moves the keys into -30000..29999, which fits std::int16_t, so negative values are
        // compared as well. Key 0 becomes -30000. The cast to a signed type comes before the
        // subtraction, which would wrap in unsigned arithmetic.
        s[i] = std::int16_t(std::int32_t(items[i].key % 60000) - 30000);
      }
      auto u_expect = u;
      std::stable_sort(u_expect.begin(), u_expect.end());
      slice::sort(u);
      ASSERT_EQ(u, u_expect) << int(shape) << " " << n;
      auto s_expect = s;
      std::stable_sort(s_expect.begin(), s_expect.end());
      slice::sort(s);
      ASSERT_EQ(s, s_expect) << int(shape) << " " << n;
    }
}

// Runs of equal length, the shape where merges interleave the two runs element by element (then
// two by two, ...): teeth of several lengths, teeth whose keys repeat so that equal keys stand on
// both sides of every run boundary, and plateaus of equal keys that cross the teeth. Pairs of
// 4-byte fields (8 bytes, moved as bytes), 8-byte and 2-byte integers, and strings (moved by
// their move constructor) take the different merge paths.
TEST(MergeSort, EqualRunsLikeStdStableSort) {
  struct Case {
    usize tooth, repeat;
  };
  const Case cases[] = {{16, 1}, {17, 1}, {33, 1}, {64, 1},   {100, 1},    {1000, 1},
                        {40, 4}, {64, 8}, {99, 3}, {300, 50}, {1000, 1000}};
  auto by_key = [](const Item& a, const Item& b) { return a.key < b.key; };
  for (const Case& c : cases)
    for (usize n : {usize(999), usize(4096), usize(20000), usize(65536)})
      for (int plateau = 0; plateau < 2; ++plateau) {
        std::vector<Item> v(n);
        for (usize i = 0; i < n; ++i) {
          usize k = plateau ? (i / c.repeat) % (c.tooth / c.repeat + 1) : (i % c.tooth) / c.repeat;
          v[i] = Item{std::uint32_t(k), std::uint32_t(i)};
        }
        auto expect = v;
        std::stable_sort(expect.begin(), expect.end(), by_key);
        auto a = v;
        slice::sort_by(a, by_key);
        ASSERT_EQ(a, expect) << c.tooth << "/" << c.repeat << " " << n << " " << plateau;
        std::vector<std::uint64_t> u(n);
        std::vector<std::int16_t> h(n);
        for (usize i = 0; i < n; ++i) {
          u[i] = v[i].key;
          h[i] = std::int16_t(v[i].key);
        }
        slice::sort(u);
        slice::sort(h);
        for (usize i = 0; i < n; ++i) {
          ASSERT_EQ(u[i], expect[i].key) << c.tooth << "/" << c.repeat << " " << n << " at " << i;
          ASSERT_EQ(h[i], std::int16_t(expect[i].key)) << c.tooth << " " << n << " at " << i;
        }
        if (n > 4096) continue;
        std::vector<std::string> t(n);
        for (usize i = 0; i < n; ++i)
          t[i] = std::to_string(1000000 + v[i].key) + "." + std::to_string(i);
        slice::sort_by(t, [](const std::string& x, const std::string& y) {
          return x.compare(0, 7, y, 0, 7) < 0;
        });
        for (usize i = 0; i < n; ++i)
          ASSERT_EQ(t[i],
                    std::to_string(1000000 + expect[i].key) + "." + std::to_string(expect[i].seq));
      }
}

TEST(MergeSort, VecAndStrings) {
  AllocLog log;
  std::mt19937_64 rng(2);
  Vec<std::string> v;
  std::vector<std::string> expect;
  for (int i = 0; i < 3000; ++i) {
    // One to three digits and up to 19 letters, so the strings differ in length and some can own
    // heap memory. Such elements have to be moved properly, with none destroyed twice or left out.
    std::string s = std::to_string(rng() % 1000) + std::string(rng() % 20, 'y');
    v.push(s);
    expect.push_back(s);
  }
  std::stable_sort(expect.begin(), expect.end());
  slice::sort(v);
  ASSERT_EQ(v.len(), expect.size());
  for (usize i = 0; i < v.len(); ++i) ASSERT_EQ(v[i], expect[i]);
  Vec<int> w;
  // 37 and 100 have no common factor, so the values are 0..99, each once, and after sorting every
  // value equals its index.
  for (int i = 0; i < 100; ++i) w.push((i * 37) % 100);
  slice::sort_unstable(w);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(w[usize(i)], i);
}

TEST(MergeSort, VecMembers) {
  std::mt19937_64 rng(9);
  auto items = make(Shape::Random, 700, rng);
  auto expect = items;
  std::stable_sort(expect.begin(), expect.end(), [](auto& a, auto& b) { return a.key < b.key; });
  Vec<Item> v = Vec<Item>::from(items);
  v.sort_by_key([](const Item& x) { return x.key; });
  EXPECT_TRUE(std::equal(v.begin(), v.end(), expect.begin(), expect.end()));
  // The arguments are swapped on purpose, which sorts by seq in descending order: the last of the
  // 700 items, with seq 699, comes first.
  v.sort_by([](const Item& a, const Item& b) { return b.seq <=> a.seq; });
  EXPECT_EQ(v[0].seq, 699u);
  // The seq values are all different, so even an unstable sort has just one correct result.
  v.sort_unstable_by_key([](const Item& x) { return x.seq; });
  EXPECT_EQ(v[0].seq, 0u);
  Vec<int> w{3, 1, 2};
  w.sort();
  EXPECT_EQ(w, (Vec<int>{1, 2, 3}));
  w.sort_unstable_by([](int a, int b) { return a > b; });
  EXPECT_EQ(w, (Vec<int>{3, 2, 1}));
  w.sort_unstable();
  EXPECT_EQ(w, (Vec<int>{1, 2, 3}));
}

// Up to 20 elements nothing is allocated; above, one buffer of len / 2 and the run stack.
TEST(MergeSort, Allocations) {
  AllocLog log;
  std::vector<std::uint64_t> v(20);
  for (usize i = 0; i < 20; ++i) v[i] = 20 - i;
  slice::sort(v);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_TRUE(log.calls.empty());
  v.resize(1001);
  // 1001 is 7 * 143, so the values climb from 0 to 994 and start again every 143 elements. That
  // leaves seven ascending runs to merge, which brings the buffer into use.
  for (usize i = 0; i < v.size(); ++i) v[i] = (i * 7) % 1001;
  slice::sort(v);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  ASSERT_FALSE(log.calls.empty());
  // 1001 / 2 = 500 elements of 8 bytes. Half the length is enough because the shorter of two
  // neighbouring runs cannot be longer than that. Just the first call is pinned down; the later
  // ones are left open.
  EXPECT_EQ(log.calls[0], (AllocCall{AllocCall::Alloc, 500 * 8, 8, 0}));
  EXPECT_EQ(log.live_blocks(), 0u);
}

// A strictly descending input is one run, reversed: a linear number of comparisons.
TEST(MergeSort, DescendingInputIsOneRun) {
  std::vector<int> v(1000);
  for (int i = 0; i < 1000; ++i) v[usize(i)] = 1000 - i;
  usize calls = 0;
  slice::sort_by(v, [&](int a, int b) {
    ++calls;
    return a < b;
  });
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // Comparing each element with its neighbour takes 999 calls, and reversing the run needs none,
  // so there is no room for a second pass.
  EXPECT_LT(calls, 1000u);
}

using tavo::test::Boom;
using tavo::test::check_intact;
using tavo::test::Tracked;

TEST(MergeSort, ThrowingComparisonLosesNothing) {
  AllocLog log;
  std::mt19937_64 rng(3);
  for (Shape shape : SHAPES)
    for (usize n : {15, 21, 64, 500, 3000}) {
      auto items = make(shape, n, rng);
      // Builds the same elements anew for each attempt, since an aborted sort leaves its vector in
      // an unknown order. The input position goes along with the key as the second argument.
      auto tracked = [&] {
        std::vector<Tracked> v;
        v.reserve(n);
        for (usize i = 0; i < n; ++i) v.emplace_back(int(items[i].key), int(i));
        return v;
      };
      // The comparisons of a whole sort of these elements (others may take another merge path).
      usize total = 0;
      {
        auto k = tracked();
        slice::sort_by(k, [&](const Tracked& a, const Tracked& b) {
          ++total;
          return a.key < b.key;
        });
      }
      // Throws at the first comparison, at a quarter, in the middle and just before the end. At
      // least n - 1 comparisons are needed, so for n = 15 total / 4 is 3 or more; a value of 0
      // would never equal the counter and nothing would be thrown.
      for (usize at : {usize(1), total / 4, total / 2, total - 1}) {
        std::vector<Tracked> v = tracked();
        usize calls = 0;
        bool thrown = false;
        try {
          slice::sort_by(v, [&](const Tracked& a, const Tracked& b) {
            // The counter is raised before the test, so at == 1 stops the very first comparison.
            if (++calls == at) throw Boom{};
            return a.key < b.key;
          });
        } catch (const Boom&) {
          thrown = true;
        }
        EXPECT_TRUE(thrown);
        // When the throw comes during a merge, some elements may be out in the buffer; they have
        // to be back in the vector by the time the exception gets here.
        check_intact(v);
        // Unwinding must also release the buffer and the run stack.
        EXPECT_EQ(log.live_blocks(), 0u);
      }
    }
}

// Elements moved as bytes take the merge path without branches; a throw there loses nothing.
TEST(MergeSort, ThrowingComparisonOnPlainElements) {
  std::mt19937_64 rng(7);
  for (Shape shape : {Shape::Random, Shape::FewUnique, Shape::Sawtooth})
    for (usize at : {100, 5000, 20000, 40000}) {
      auto v = make(shape, 5000, rng);
      usize calls = 0;
      try {
        slice::sort_by(v, [&](const Item& a, const Item& b) {
          if (++calls == at) throw Boom{};
          return a.key < b.key;
        });
      } catch (const Boom&) {
      }
      // The order after a throw is unspecified, so the positions are sorted first. They must then
      // be 0, 1, 2 and so on; a lost or duplicated element shows up as a gap or a repeat.
      std::vector<std::uint32_t> seqs;
      for (const auto& x : v) seqs.push_back(x.seq);
      std::sort(seqs.begin(), seqs.end());
      for (usize i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], i);
    }
}

// Elements moved as bytes under comparisons that are no order at all: still a permutation.
TEST(MergeSort, InconsistentComparisonsOnPlainElements) {
  std::mt19937_64 rng(5);
  for (usize n : {100, 2000, 20000})
    for (int mode = 0; mode < 3; ++mode) {
      auto v = make(Shape::Sawtooth, n, rng);
      slice::sort_by(v, [&](const Item& a, const Item& b) {
        switch (mode) {
        case 0: return true;
        case 1: return rng() % 2 == 0;
        default: return a.key + rng() % 8 < b.key + rng() % 8;
        }
      });
      std::vector<std::uint32_t> seqs;
      for (const auto& x : v) seqs.push_back(x.seq);
      std::sort(seqs.begin(), seqs.end());
      for (usize i = 0; i < seqs.size(); ++i) ASSERT_EQ(seqs[i], i) << n << " " << mode;
    }
}

TEST(MergeSort, InconsistentComparisonsTerminate) {
  std::mt19937_64 rng(4);
  for (usize n : {20, 21, 100, 2000}) {
    std::vector<Tracked> v;
    v.reserve(n);
    for (usize i = 0; i < n; ++i) v.emplace_back(int(rng() % 50), int(i));
    // Claims both a < b and b < a, which no valid ordering does. The order of the result means
    // nothing then, but the sort must still end and keep each element exactly once.
    slice::sort_by(v, [](const Tracked&, const Tracked&) { return true; });
    check_intact(v);
    // Random answers also contradict each other from one call to the next, so the sort cannot rely
    // on anything an earlier comparison told it.
    slice::sort_by(v, [&](const Tracked&, const Tracked&) { return rng() % 2 == 0; });
    check_intact(v);
  }
}

} // namespace
