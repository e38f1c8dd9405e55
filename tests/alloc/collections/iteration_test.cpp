// The one range-for base of the library's iterators (iter::NextRange) and the standard size and
// empty aliases of the container and view types, as standard algorithms and gmock's container
// matchers use them.
#include <tavo/boxed.hpp>
#include <tavo/btree_map.hpp>
#include <tavo/btree_set.hpp>
#include <tavo/iter.hpp>
#include <tavo/str.hpp>
#include <tavo/vec.hpp>

#include <gmock/gmock.h>

#include <optional>
#include <span>
#include <vector>

namespace {
using namespace tavo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Counts from `from` up to (not including) `to`, and how often next() was called.
class Counter : public iter::NextRange<Counter, int> {
 public:
  Counter(int from, int to) : at_(from), to_(to) {}
  std::optional<int> next() {
    ++calls;
    if (at_ == to_) return std::nullopt;
    return at_++;
  }
  int calls = 0;

 private:
  int at_;
  int to_;
};

TEST(NextRange, ALoopAdvancesTheIteratorItselfAndAConstOneIsWalkedOnACopy) {
  Counter c(0, 6);
  std::vector<int> seen;
  for (int x : c) {
    seen.push_back(x);
    if (x == 2) break;
  }
  // The loop took 0, 1, 2 from c itself; the next call goes on from there.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c.next(), std::optional<int>(3));

  const Counter k(10, 13);
  seen.clear();
  for (int x : k) seen.push_back(x);
  for (int x : k) seen.push_back(x);
  EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 10, 11, 12}));
  EXPECT_EQ(k.calls, 0);

  Counter empty(5, 5);
  EXPECT_TRUE(empty.begin() == empty.end());
  EXPECT_EQ(Counter(1, 4).collect<std::vector<int>>(), (std::vector<int>{1, 2, 3}));
}

TEST(NextRange, ItemsOfReferencesReachTheContainer) {
  // A mutable walk yields (const K&, V&) pairs, which each step replaces (an assignment would not
  // compile for them, or would write through them).
  BTreeMap<int, int> m;
  for (int i = 0; i < 40; ++i) m.insert(i, 100 + i);
  int n = 0;
  for (auto [k, v] : m.iter_mut()) {
    EXPECT_EQ(v, 100 + k);
    v += 1000;
    ++n;
  }
  EXPECT_EQ(n, 40);
  std::vector<int> values;
  for (const int& v : m.values()) values.push_back(v); // Ref items are dereferenced as int&
  ASSERT_EQ(values.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(values[usize(i)], 1100 + i);

  // Loops over one map nest: each begin() walks a copy.
  n = 0;
  for (auto [a, x] : m)
    for (auto [b, y] : m) n += (a == b && x == y);
  EXPECT_EQ(n, 40);
}

TEST(SizeAliases, ContainersAndViewsAnswerTheStandardMatchers) {
  BTreeMap<int, int> m;
  BTreeSet<int> s;
  EXPECT_THAT(m, IsEmpty());
  EXPECT_THAT(s, IsEmpty());
  m.insert(1, 2);
  m.insert(3, 4);
  s.insert(7);
  EXPECT_THAT(m, SizeIs(2));
  EXPECT_THAT(s, ElementsAre(7));

  EXPECT_THAT(Str("abc"), SizeIs(3));
  EXPECT_THAT(Str(""), IsEmpty());
  EXPECT_FALSE(Str("a").empty());

  const int three[] = {1, 2, 3};
  auto b = Box<int[]>::from(std::span<const int>(three));
  EXPECT_THAT(b, ElementsAre(1, 2, 3));
  EXPECT_FALSE(b.empty());
  EXPECT_TRUE(Box<int[]>::from(std::span<const int>()).empty());
}

} // namespace
