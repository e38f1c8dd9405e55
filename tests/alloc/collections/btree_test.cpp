// BTreeMap and BTreeSet: random operation sequences against std::map with the node invariants
// checked after every step, the node shapes of splits, merges and steals, iteration from both
// ends, the consuming teardown, entries, ranges, Debug forms and the failure texts.
#include <tavo/btree_map.hpp>
#include <tavo/btree_set.hpp>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alloc/test_allocator.hpp"
#include "core/support.hpp"

namespace {
using namespace tavo;
using namespace tavo::literals;
using test::AllocCall;
using test::AllocLog;
using test::expect_panic;
using test::render;
namespace node = tavo::collections::btree::detail;

using Map = BTreeMap<std::uint64_t, std::uint64_t>;

template <class K, class V>
std::vector<std::pair<K, V>> contents(const BTreeMap<K, V>& m) {
  // Pairs are kept in iteration order, so comparing with the std::map overload checks the order as
  // well as the contents.
  std::vector<std::pair<K, V>> out;
  for (auto [k, v] : m) out.emplace_back(k, v);
  return out;
}
template <class K, class V>
std::vector<std::pair<K, V>> contents(const std::map<K, V>& m) {
  return {m.begin(), m.end()};
}

// Lengths of the nodes, level by level from the root.
std::vector<std::vector<usize>> shape(const Map& m) {
  // Walks breadth first: a node of n pairs above height 0 has n + 1 children, queued for the next
  // level. A map without a root gives no levels at all, while {{1}, {6, 5}} is a root with one
  // pair over two leaves.
  std::vector<std::vector<usize>> levels;
  auto root = node::Access::root(m);
  if (!root) return levels;
  std::vector<node::NodeRef<std::uint64_t, std::uint64_t>> cur{*root};
  while (!cur.empty()) {
    std::vector<usize> lens;
    std::vector<node::NodeRef<std::uint64_t, std::uint64_t>> next;
    for (auto n : cur) {
      lens.push_back(n.len());
      if (n.height > 0)
        for (usize i = 0; i <= n.len(); ++i) next.push_back(n.child(i));
    }
    levels.push_back(lens);
    cur = next;
  }
  return levels;
}
using Shape = std::vector<std::vector<usize>>;

// Each step applies one random operation to the map and to a std::map model and compares the
// results, then checks the node invariants and the length.
TEST(BTreeMap, RandomOperationsAgainstStdMap) {
  AllocLog log;
  for (std::uint64_t seed : {1, 2, 3}) {
    std::mt19937_64 rng(seed);
    Map m;
    std::map<std::uint64_t, std::uint64_t> model;
    // 40 keys make a small tree with many hits on present keys; 400 give a larger one.
    const std::uint64_t keys = seed == 1 ? 40 : 400;
    for (int step = 0; step < 4000; ++step) {
      std::uint64_t k = rng() % keys, v = rng();
      // Lean towards inserting early and removing later, so trees grow and shrink.
      int op = int(rng() % 10);
      // The phase changes every 1000 steps. While growing, 5 of 10 operations insert and 2 remove;
      // while shrinking, 3 insert and 4 remove. Entries, pops and lookups keep one share each.
      bool grow = (step / 1000) % 2 == 0;
      if (op < (grow ? 5 : 3)) {
        auto old = m.insert(k, v);
        auto it = model.find(k);
        EXPECT_EQ(old.has_value(), it != model.end());
        if (old) {
          EXPECT_EQ(*old, it->second);
        }
        model[k] = v;
      } else if (op < 7) {
        auto got = m.remove(k);
        auto it = model.find(k);
        ASSERT_EQ(got.has_value(), it != model.end());
        if (got) {
          EXPECT_EQ(*got, it->second);
          model.erase(it);
        }
      } else if (op == 7) {
        // or_insert returns a reference to the stored value, old or new, so the increment must
        // land in the map itself. try_emplace behaves the same way in the model: it leaves a
        // present value alone.
        auto& slot = m.entry(k).or_insert(v);
        slot += 1;
        auto [it, fresh] = model.try_emplace(k, v);
        it->second += 1;
        EXPECT_EQ(slot, it->second);
      } else if (op == 8) {
        auto got = rng() % 2 ? m.pop_first() : m.pop_last();
        if (model.empty()) {
          EXPECT_FALSE(got);
        } else {
          ASSERT_TRUE(got);
          auto it = model.find(got->first);
          // The popped key has to be at one end of the model, and is erased there only after its
          // value has been compared.
          ASSERT_TRUE(it == model.begin() || it == std::prev(model.end()));
          EXPECT_EQ(got->second, it->second);
          model.erase(it);
        }
      } else {
        const std::uint64_t* got = m.get(k);
        auto it = model.find(k);
        // This has to stop the test on a mismatch, because the next check dereferences the model's
        // iterator.
        ASSERT_EQ(got != nullptr, it != model.end());
        if (got) {
          EXPECT_EQ(*got, it->second);
        }
      }
      m.check_invariants();
      ASSERT_EQ(m.len(), model.size());
      // The full comparison walks both maps, so it runs on one step in 97 and once more after the
      // last step.
      if (step % 97 == 0) {
        ASSERT_EQ(contents(m), contents(model));
      }
    }
    EXPECT_EQ(contents(m), contents(model));
  }
  // The maps went out of scope with each seed, so a block still live here is a leaked node.
  EXPECT_EQ(log.live_blocks(), 0u);
}

TEST(BTreeMap, SplitShapes) {
  Map m;
  for (std::uint64_t k = 0; k < 11; ++k) m.insert(k * 10, k);
  EXPECT_EQ(shape(m), (Shape{{11}}));
  // The 12th key at edge 3: the pair at index 4 goes up, the new key into the left half.
  m.insert(25, 0);
  // The full leaf 0, 10, ... 100 gives up 40. On the left 0, 10, 20 and 30 are joined by 25, which
  // makes 5; on the right 50 to 100 make 6.
  EXPECT_EQ(shape(m), (Shape{{1}, {5, 6}}));
  EXPECT_EQ(node::Access::root(m)->keys()[0], 40u);
  m.check_invariants();

  // In increasing order every split leaves 6 pairs on the left and 5 on the right.
  Map inc;
  for (std::uint64_t k = 1; k <= 12; ++k) inc.insert(k, k);
  // Key 12 arrives at the end of 1 to 11: pair 6, which is key 7, moves up, 1 to 6 stay on the
  // left, and 8 to 11 with the new 12 make 5.
  EXPECT_EQ(shape(inc), (Shape{{1}, {6, 5}}));
  EXPECT_EQ(node::Access::root(inc)->keys()[0], 7u);
  for (std::uint64_t k = 13; k <= 17; ++k) inc.insert(k, k);
  EXPECT_EQ(shape(inc), (Shape{{1}, {6, 10}}));
  inc.insert(18, 18);
  inc.insert(19, 19);
  // 18 fills the right leaf to 11 and 19 splits it: 14 joins 7 in the root, leaving 8 to 13 and 15
  // to 19.
  EXPECT_EQ(shape(inc), (Shape{{2}, {6, 6, 5}}));
  // Split table, edge 5 and 6 of a full leaf: the middle pair 5 moves up either way.
  for (std::uint64_t at : {5, 6}) {
    Map s;
    for (std::uint64_t k = 0; k < 11; ++k) s.insert(k * 10, k);
    // For 5 the new key is 45, which lands in the left half and makes it 6; for 6 it is 55, which
    // lands in the right half instead.
    s.insert(at * 10 - 5, 0);
    EXPECT_EQ(node::Access::root(s)->keys()[0], 50u) << at;
    EXPECT_EQ(shape(s), (Shape{{1}, {at == 5 ? 6u : 5u, at == 5 ? 5u : 6u}})) << at;
  }
  // Edges 7 and up: pair 6 moves up, the new key goes right.
  Map r;
  for (std::uint64_t k = 0; k < 11; ++k) r.insert(k * 10, k);
  r.insert(105, 0);
  EXPECT_EQ(node::Access::root(r)->keys()[0], 60u);
  EXPECT_EQ(shape(r), (Shape{{1}, {6, 5}}));
}

// A root with one pair over a left leaf of `left` pairs and a right leaf of 5.
Map two_leaves(usize left) {
  // Trims the left leaf from its smallest key or fills it with keys below 10, and leaves the right
  // leaf alone. `left` must be at least 5: removing from a leaf of 5 would merge the two, and
  // shape(m)[1] would no longer exist. It must not pass 11, the most a leaf holds.
  Map m;
  for (std::uint64_t k = 1; k <= 12; ++k) m.insert(k * 10, k); // {6, 5} around 70
  while (shape(m)[1][0] > left) m.remove(m.first_key_value()->first);
  for (std::uint64_t k = 1; shape(m)[1][0] < left; ++k) m.insert(k, k);
  return m;
}

TEST(BTreeMap, MergeOrStealOnRemoval) {
  for (usize left : {5, 6, 7}) {
    Map m = two_leaves(left);
    ASSERT_EQ(shape(m), (Shape{{1}, {left, 5}}));
    m.remove(120); // the right leaf drops to 4
    m.check_invariants();
    // A merge also takes in the root's pair: 5 + 4 + 1 = 10 and 6 + 4 + 1 = 11 fit into one node,
    // but 7 + 4 + 1 = 12 does not, so one pair moves over instead.
    if (left == 7) {
      EXPECT_EQ(shape(m), (Shape{{1}, {6, 5}})); // one pair stolen from the left
    } else {
      EXPECT_EQ(shape(m), (Shape{{4 + left + 1}})); // merged, and the root level popped
    }
  }
  // From a root with one pair over two leaves of 5, removing any pair pops the root level.
  for (std::uint64_t victim : {10, 60, 70, 110}) {
    Map m = two_leaves(5);
    auto keys = contents(m);
    ASSERT_EQ(shape(m), (Shape{{1}, {5, 5}}));
    // The victim numbers only choose a position among the 11 sorted keys 20, 30, ... 120: index 0
    // is 20, index 4 is 60 at the end of the left leaf, index 5 is the root's 70 and index 10 is
    // 120.
    EXPECT_TRUE(m.remove(keys[victim == 10 ? 0 : victim == 60 ? 4 : victim == 70 ? 5 : 10].first));
    EXPECT_EQ(shape(m), (Shape{{10}}));
    m.check_invariants();
  }
  // The leftmost leaf has no left sibling: it merges with (or steals from) the right one.
  Map m = two_leaves(5);
  m.insert(71, 0);
  m.insert(72, 0); // right leaf: 7
  m.remove(m.first_key_value()->first);
  // The left leaf drops to 4, and 4 + 7 + 1 = 12 pairs are too many for one node, so it steals one
  // and the right leaf goes from 7 to 6.
  EXPECT_EQ(shape(m), (Shape{{1}, {5, 6}}));
  m.check_invariants();
}

TEST(BTreeMap, RemovalFromInternalNodesAndDeepTrees) {
  AllocLog log;
  Map m;
  std::vector<std::uint64_t> keys;
  // 3001 is prime and does not divide 7919, so the 3000 keys are distinct and arrive in scattered
  // order.
  for (std::uint64_t k = 0; k < 3000; ++k) keys.push_back(k * 7919 % 3001);
  for (auto k : keys) m.insert(k, k * 2);
  EXPECT_GE(node::Access::height(m), 3u);
  m.check_invariants();
  // Remove the root's pairs first: each takes its predecessor from a leaf.
  while (m.len() > 0) {
    // The root is read afresh on each pass, since a removal can change its first key or pop the
    // level. Once the tree is a single leaf, this removes that leaf's first pair.
    std::uint64_t k = node::Access::root(m)->keys()[0];
    auto v = m.remove(k);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, k * 2);
    m.check_invariants();
  }
  EXPECT_EQ(node::Access::height(m), 0u);
}

TEST(BTreeMap, IterationFromBothEndsMeetsInTheMiddle) {
  Map m;
  for (std::uint64_t k = 0; k < 500; ++k) m.insert(k, k);
  auto it = m.iter();
  std::vector<std::uint64_t> front, back;
  std::mt19937_64 rng(1);
  for (;;) {
    // The ends advance in random turns, so the point where they meet is not tied to a node
    // boundary or to the middle key.
    auto x = rng() % 2 ? it.next() : it.next_back();
    if (!x) break;
    (x->first < 250 ? front : back).push_back(x->first);
  }
  // Once the ends have met, both directions must go on reporting the end.
  EXPECT_FALSE(it.next());
  EXPECT_FALSE(it.next_back());
  EXPECT_EQ(front.size() + back.size(), 500u);
  std::set<std::uint64_t> seen(front.begin(), front.end());
  seen.insert(back.begin(), back.end());
  // 500 pairs handed out and 500 distinct keys together mean that none was skipped and none was
  // given by both ends.
  EXPECT_EQ(seen.size(), 500u);
  // Reverse iteration is the forward one reversed.
  std::vector<std::uint64_t> rev;
  auto r = m.iter();
  while (auto x = r.next_back()) rev.push_back(x->first);
  for (usize i = 0; i < 500; ++i) ASSERT_EQ(rev[i], 499 - i);
  // keys(), values(), values_mut().
  std::uint64_t sum = 0;
  for (const auto& k : m.keys()) sum += k;
  EXPECT_EQ(sum, 499u * 500 / 2);
  for (auto& v : m.values_mut()) v *= 2;
  sum = 0;
  for (const auto& v : m.values()) sum += v;
  // The values began equal to the keys, with the sum 499 * 500 / 2; doubling them through
  // values_mut gives 499 * 500.
  EXPECT_EQ(sum, 499u * 500);
}

// Every walk step kind (inside a leaf, to the next leaf of the same parent, up several levels)
// in both directions, on trees of height 0 to 3, against the sorted keys.
TEST(BTreeMap, IterationOrderAtEveryHeight) {
  // 11 pairs fill a single leaf and 12 force the first split; the larger sizes add levels.
  for (usize n : {1, 11, 12, 140, 1500, 20000}) {
    Map m;
    std::vector<std::uint64_t> keys;
    std::mt19937_64 rng(n);
    while (m.len() < n) {
      std::uint64_t k = rng() % (4 * n);
      // insert returns the old value of a key already present, so a repeated random key is
      // recorded once.
      if (!m.insert(k, k + 1)) keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint64_t> fwd, rev;
    for (auto [k, v] : m) {
      ASSERT_EQ(v, k + 1);
      fwd.push_back(k);
    }
    EXPECT_EQ(fwd, keys) << n;
    auto it = m.iter();
    while (auto x = it.next_back()) rev.push_back(x->first);
    std::reverse(rev.begin(), rev.end());
    EXPECT_EQ(rev, keys) << n;
  }
}

// Counts living objects: each constructor adds one, moves included, because a moved-from object is
// still destroyed. Assignment makes no object and leaves the count alone. LIVE is above zero if a
// key is leaked and below zero if one is destroyed twice.
struct Tracked {
  static inline long LIVE = 0;
  std::uint64_t v;
  explicit Tracked(std::uint64_t x) : v(x) { ++LIVE; }
  Tracked(const Tracked& o) : v(o.v) { ++LIVE; }
  Tracked(Tracked&& o) noexcept : v(o.v) { ++LIVE; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) noexcept = default;
  ~Tracked() { --LIVE; }
  friend auto operator<=>(const Tracked& a, const Tracked& b) { return a.v <=> b.v; }
  friend bool operator==(const Tracked& a, const Tracked& b) { return a.v == b.v; }
};

TEST(BTreeMap, TeardownFreesEveryNodeAndElement) {
  AllocLog log;
  for (usize n : {0, 1, 11, 12, 100, 2000}) {
    for (int mode = 0; mode < 4; ++mode) {
      {
        BTreeMap<Tracked, std::string> m;
        // 2003 is prime and i stays below it, so the keys are distinct and the map holds exactly n
        // pairs. The string lengths run from 0 to 39, so short and heap-allocated values are both
        // torn down.
        for (usize i = 0; i < n; ++i) m.insert(Tracked(i * 31 % 2003), std::string(i % 40, 'x'));
        // Mode 0 takes none of these branches: the full map is simply dropped.
        if (mode == 1) {
          // Consumed halfway from both ends, then dropped.
          auto it = std::move(m).into_iter();
          // n / 3 pairs from each end leave at least a third for the iterator's destructor, and
          // keep each front key below the back key taken with it.
          for (usize i = 0; i < n / 3; ++i) {
            auto a = it.next();
            auto b = it.next_back();
            ASSERT_TRUE(a && b);
            EXPECT_LT(a->first.v, b->first.v);
          }
        } else if (mode == 2) {
          std::uint64_t prev = 0;
          usize count = 0;
          for (auto& [k, v] : std::move(m).into_iter()) {
            // The first pair is not compared: its key is 0, which is not greater than the starting
            // value of prev.
            if (count++) {
              EXPECT_LT(prev, k.v);
            }
            prev = k.v;
          }
          EXPECT_EQ(count, n);
        } else if (mode == 3) {
          // The copy must have nodes of its own, since the original is cleared while it is alive
          // and both are torn down afterwards.
          BTreeMap<Tracked, std::string> c = m;
          EXPECT_TRUE(c == m);
          c.check_invariants();
          m.clear();
          EXPECT_TRUE(m.is_empty());
        }
      }
      EXPECT_EQ(Tracked::LIVE, 0) << n << " " << mode;
      EXPECT_EQ(log.live_blocks(), 0u) << n << " " << mode;
    }
  }
}

// Pairs with nothing to drop are skipped a leaf at a time on teardown: the nodes must still be
// freed in the order of the pair-by-pair walk, which a value with a destructor takes.
struct Dropped {
  std::uint64_t v;
  explicit Dropped(std::uint64_t x) : v(x) {}
  Dropped(Dropped&&) noexcept = default;
  Dropped& operator=(Dropped&&) noexcept = default;
  ~Dropped() { v = 0; }
};
// With equal sizes the two value types give nodes of equal size, so their logged frees can be
// compared entry by entry.
static_assert(sizeof(Dropped) == sizeof(std::uint64_t));

// Returns the allocator calls made while a partly consumed iterator is destroyed. from_front +
// from_back must not exceed n, and n must stay within 10007 for the keys to be distinct.
template <class V>
std::vector<AllocCall> teardown_frees(usize n, usize from_front, usize from_back) {
  AllocLog log;
  {
    BTreeMap<std::uint64_t, V> m;
    for (usize i = 0; i < n; ++i) m.insert(i * 7919 % 10007, V(i));
    auto it = std::move(m).into_iter();
    for (usize i = 0; i < from_front; ++i) EXPECT_TRUE(it.next());
    for (usize i = 0; i < from_back; ++i) EXPECT_TRUE(it.next_back());
    // Whatever the walk itself has freed is dropped from the log here; the iterator's destruction
    // at the closing brace supplies the rest.
    log.clear_calls();
  }
  EXPECT_EQ(log.live_blocks(), 0u);
  return log.calls;
}

TEST(BTreeMap, TeardownOrderWithAndWithoutDestructors) {
  struct Case {
    usize n, front, back;
  };
  for (Case c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{5, 2, 2}, Case{12, 0, 0}, Case{12, 6, 0},
                 Case{200, 0, 0}, Case{200, 37, 90}, Case{3000, 0, 0}, Case{3000, 1200, 1799},
                 Case{3000, 1, 1}}) {
    auto plain = teardown_frees<std::uint64_t>(c.n, c.front, c.back);
    auto with_drop = teardown_frees<Dropped>(c.n, c.front, c.back);
    EXPECT_EQ(plain, with_drop) << c.n << " " << c.front << " " << c.back;
    // Each non-empty case leaves at least one pair unconsumed, as 5 - 2 - 2 = 1 and 3000 - 1200 -
    // 1799 = 1, so there is still a node to free.
    EXPECT_EQ(plain.empty(), c.n == 0);
  }
}

TEST(BTreeMap, Entries) {
  BTreeMap<std::string, int> m;
  m.entry("a").or_insert(1);
  m.entry("a").or_insert(5);
  m.entry("b").and_modify([](int& x) { x += 100; }).or_insert(2);
  m.entry("b").and_modify([](int& x) { x += 100; }).or_insert(2);
  m.entry("c").or_default();
  m.entry("d").or_insert_with_key([](const std::string& k) { return int(k.size()) + 40; });
  // The second or_insert on "a" finds 1 and keeps it. For "b" the first and_modify has nothing to
  // change, so 2 goes in, and the second makes it 102. "d" gets its key length plus 40.
  EXPECT_EQ(contents(m),
            (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 102}, {"c", 0}, {"d", 41}}));
  auto e = m.entry("b");
  ASSERT_TRUE(e.is_occupied());
  EXPECT_EQ(e.occupied()->key(), "b");
  EXPECT_EQ(e.occupied()->insert(7), 102);
  EXPECT_EQ(e.occupied()->remove(), 7);
  EXPECT_FALSE(m.contains_key(std::string("b")));
  auto v = m.entry("zz");
  ASSERT_FALSE(v.is_occupied());
  EXPECT_EQ(v.vacant()->key(), "zz");
  // The vacant entry's insert returns a reference to the stored value, so 9 becomes 10 inside the
  // map.
  v.vacant()->insert(9) += 1;
  EXPECT_EQ(*m.get(std::string("zz")), 10);
  // Heterogeneous lookup.
  EXPECT_EQ(*m.get(std::string_view("a")), 1);
  m.check_invariants();
}

TEST(BTreeMap, Ranges) {
  Map m;
  std::map<std::uint64_t, std::uint64_t> model;
  for (std::uint64_t k = 0; k < 300; k += 3) m.insert(k, k), model[k] = k;
  std::mt19937_64 rng(4);
  using B = Bound<std::uint64_t>;
  for (int round = 0; round < 300; ++round) {
    // The keys are the multiples of 3 up to 297, while a reaches 309 and b is at most 39 above it,
    // so bounds fall on keys, between them and past the last one, and some ranges are empty.
    std::uint64_t a = rng() % 310, b = a + rng() % 40;
    int lk = int(rng() % 3), hk = int(rng() % 3);
    // Equal bounds that are both excluded panic, which is checked separately below.
    if (a == b && lk == 1 && hk == 1) continue;
    B lo = lk == 0 ? B::included(a) : lk == 1 ? B::excluded(a) : B::unbounded();
    B hi = hk == 0 ? B::included(b) : hk == 1 ? B::excluded(b) : B::unbounded();
    std::vector<std::uint64_t> expect;
    for (auto [k, v] : model) {
      bool above = lk == 0 ? k >= a : lk == 1 ? k > a : true;
      bool below = hk == 0 ? k <= b : hk == 1 ? k < b : true;
      if (above && below) expect.push_back(k);
    }
    std::vector<std::uint64_t> got, back;
    auto r = m.range(lo, hi);
    EXPECT_EQ(r.len(), expect.size());
    for (auto [k, v] : r) got.push_back(k);
    EXPECT_EQ(got, expect);
    // The first range was used up going forwards, so the backward walk takes a new one; inserting
    // at the front puts its keys back in ascending order.
    auto rb = m.range(lo, hi);
    while (auto x = rb.next_back()) back.insert(back.begin(), x->first);
    EXPECT_EQ(back, expect);
  }
  std::uint64_t five = 5, four = 4;
  auto p = expect_panic([&] { (void)m.range(B::included(five), B::included(four)); });
  EXPECT_EQ(p.message, "range start is greater than range end in BTreeMap");
  p = expect_panic([&] { (void)m.range(B::excluded(five), B::excluded(five)); });
  EXPECT_EQ(p.message, "range start and end are equal and excluded in BTreeMap");
  // An included start with an equal excluded end is a valid empty range, unlike the two panicking
  // forms above.
  EXPECT_EQ(m.range(B::included(five), B::excluded(five)).len(), 0u);
}

TEST(BTreeMap, DebugAndSet) {
  BTreeMap<int, Str> m{{2, "b"}, {1, "a"}};
  EXPECT_EQ(render("{:?}"_f, m), "{1: \"a\", 2: \"b\"}");
  EXPECT_EQ(render("{:?}"_f, BTreeMap<int, int>()), "{}");
  BTreeSet<int> s{3, 1, 2, 3};
  EXPECT_EQ(render("{:?}"_f, s), "{1, 2, 3}");
  EXPECT_EQ(render("{:#?}"_f, s), "{\n    1,\n    2,\n    3,\n}");
  EXPECT_FALSE(s.insert(2));
  EXPECT_TRUE(s.insert(0));
  EXPECT_TRUE(s.contains(0));
  EXPECT_EQ(*s.first(), 0);
  EXPECT_EQ(*s.last(), 3);
  EXPECT_TRUE(s.remove(0));
  EXPECT_EQ(s.take(3), 3);
  EXPECT_EQ(s.pop_last(), 2);
  // From {1, 2, 3}, 0 came and went, take removed 3 and pop_last removed 2, so only 1 is left.
  EXPECT_EQ(s.len(), 1u);
  s.check_invariants();
}

TEST(BTreeSet, RandomAgainstStdSet) {
  AllocLog log;
  std::mt19937_64 rng(8);
  BTreeSet<std::string> s;
  std::set<std::string> model;
  for (int step = 0; step < 3000; ++step) {
    // Decimal strings sort as text, "10" before "9", in the set and in the model alike.
    std::string k = std::to_string(rng() % 500);
    if (rng() % 3) {
      EXPECT_EQ(s.insert(k), model.insert(k).second);
    } else {
      EXPECT_EQ(s.remove(k), model.erase(k) == 1);
    }
    s.check_invariants();
  }
  std::vector<std::string> got;
  for (const auto& x : s) got.push_back(x);
  EXPECT_EQ(got, std::vector<std::string>(model.begin(), model.end()));
  s.retain([](const std::string& x) { return x.size() == 2; });
  for (const auto& x : s) EXPECT_EQ(x.size(), 2u);
  s.check_invariants();
  auto v = std::move(s).into_vec();
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

// The invariant checks report with their fixed texts.
TEST(BTreeMap, AssertionTexts) {
  Map m;
  for (std::uint64_t k = 1; k <= 12; ++k) m.insert(k, k); // root {7} over {6, 5}
  auto root = *node::Access::root(m);
  // The two leaves hold 6 + 5 = 11 pairs and the root's pair would come down as the twelfth, one
  // more than a node holds.
  auto p = expect_panic([&] { node::merge_children(root, 0); });
  EXPECT_EQ(p.message, "assertion failed: left_len + right_len < CAPACITY");
  auto leaf = root.child(0);
  // The root is offered as its own child: its height is 1, where a child must have height 0.
  p = expect_panic([&] { node::push_edge(root, std::uint64_t(1), std::uint64_t(1), root); });
  EXPECT_EQ(p.message, "assertion failed: edge.height == self.height - 1");
  Map full;
  node::LeafNode<std::uint64_t, std::uint64_t>* no_edge = nullptr;
  for (std::uint64_t k = 1; k <= 11; ++k) full.insert(k, k);
  // The root of `full` is a leaf, so there is no child to pass. push_back and push_front both
  // refuse the twelfth pair, each with its own text.
  p = expect_panic([&] {
    node::push_back(*node::Access::root(full), std::uint64_t(1), std::uint64_t(1), no_edge, 0);
  });
  EXPECT_EQ(p.message, "assertion failed: idx < CAPACITY");
  p = expect_panic([&] {
    node::push_front(*node::Access::root(full), std::uint64_t(1), std::uint64_t(1), no_edge, 0);
  });
  EXPECT_EQ(p.message, "assertion failed: self.len() < CAPACITY");
  // A corrupted length is caught by check_invariants.
  leaf.node->len = 4;
  p = expect_panic([&] { m.check_invariants(); });
  EXPECT_EQ(p.message, "non-root node holds 4 pairs");
  // The true length goes back in, so that the map is whole again for the last check and for its
  // teardown.
  leaf.node->len = 6;
  m.check_invariants();
}

} // namespace
