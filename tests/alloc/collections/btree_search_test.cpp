// The per-processor searches of nodes with 8-byte integer keys: every variant this processor runs
// gives the portable one's answer (node, index, found) for present keys, their neighbours and the
// extremes, on trees of every height up to five and of unsigned and signed keys; the portable one
// gives the answer of a plain left-to-right scan. The map's own lookups, which take the inline scan
// below a height and the dispatched search from it, agree with both on either side.
#include <tavo/btree_map.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "alloc/collections/btree_search.hpp"
#include "support/variants.hpp"

namespace {
using namespace tavo;
namespace node = tavo::collections::btree::detail;

// Down from the root, the first key that is not below the probe decides.
template <class K, class V>
node::WordSearch reference(node::NodeRef<K, V> n, K key) {
  for (;;) {
    usize i = 0;
    while (i < n.len() && n.keys()[i] < key) ++i;
    auto* raw = reinterpret_cast<const unsigned char*>(n.node);
    if (i < n.len() && n.keys()[i] == key) return {raw, n.height, i, true};
    if (n.height == 0) return {raw, 0, i, false};
    n = n.child(i);
  }
}

void expect_same(const node::WordSearch& a, const node::WordSearch& b, const char* name,
                 std::uint64_t probe) {
  EXPECT_EQ(a.node, b.node) << name << " " << probe;
  EXPECT_EQ(a.height, b.height) << name << " " << probe;
  EXPECT_EQ(a.idx, b.idx) << name << " " << probe;
  EXPECT_EQ(a.found, b.found) << name << " " << probe;
}

// Variant `v` of the table, on a map of n keys drawn from the seed; `height` gets the tree's.
template <class K>
void check_variant(const dispatch::Variant<node::WordSearchFn>& v, usize n, std::uint64_t seed,
                   usize& height) {
  BTreeMap<K, std::uint64_t> m;
  std::mt19937_64 rng(seed);
  std::vector<K> probes{std::numeric_limits<K>::min(), std::numeric_limits<K>::max(), K(0), K(-1)};
  for (K k : probes)
    if (m.len() < n) m.insert(k, 0);
  while (m.len() < n) {
    // Clustered keys, so neighbours of present keys are often present too.
    std::uint64_t k =
        (rng() % (3 * n)) * (seed % 2 ? 1 : ~std::uint64_t(0)) + (rng() % 4 == 0 ? rng() : 0);
    m.insert(K(k), 0);
  }
  for (auto [k, val] : m) {
    probes.push_back(k);
    probes.push_back(K(std::uint64_t(k) + 1));
    probes.push_back(K(std::uint64_t(k) - 1));
  }
  auto root = node::Access::root(m);
  ASSERT_TRUE(root);
  height = root->height;
  constexpr auto layout = node::word_layout<K, std::uint64_t>();
  for (K p : probes) {
    auto want = reference(*root, p);
    auto* raw = reinterpret_cast<const unsigned char*>(root->node);
    expect_same(v.fn(raw, root->height, std::uint64_t(p), layout), want, v.name, std::uint64_t(p));
    // And what the map itself answers.
    EXPECT_EQ(m.contains_key(p), want.found);
  }
}

TEST(BTreeWordSearch, PortableComesFirst) {
  EXPECT_EQ(node::word_search_variants()[0].level, dispatch::Level::Portable);
}

// One test per variant; a variant this processor cannot run is skipped, saying so.
class BTreeWordSearchVariant : public ::testing::TestWithParam<usize> {
 protected:
  void SetUp() override { TAVO_SKIP_UNLESS_AVAILABLE(v()); }
  static const dispatch::Variant<node::WordSearchFn>& v() {
    return node::word_search_variants()[GetParam()];
  }
};
INSTANTIATE_TEST_SUITE_P(Table, BTreeWordSearchVariant,
                         tavo::test::variant_indices(node::word_search_variants().size()),
                         tavo::test::variant_names(node::word_search_variants));

TEST_P(BTreeWordSearchVariant, MatchesTheScan) {
  usize lowest = usize(-1), highest = 0;
  for (usize n : {1, 5, 11, 12, 60, 700, 9000, 30000}) {
    usize h[2] = {0, 0};
    check_variant<std::uint64_t>(v(), n, n, h[0]);
    check_variant<std::int64_t>(v(), n, n + 1, h[1]);
    lowest = std::min({lowest, h[0], h[1]});
    highest = std::max({highest, h[0], h[1]});
  }
  // Both of the map's lookup paths were taken.
  EXPECT_LT(lowest, node::WORD_SEARCH_MIN_HEIGHT);
  EXPECT_GE(highest, node::WORD_SEARCH_MIN_HEIGHT);
}

TEST_P(BTreeWordSearchVariant, EmptyRootLeaf) {
  BTreeMap<std::uint64_t, std::uint64_t> m;
  m.insert(3, 3);
  m.remove(3);
  auto root = node::Access::root(m);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->len(), 0u);
  auto* raw = reinterpret_cast<const unsigned char*>(root->node);
  auto r = v().fn(raw, 0, 3, node::word_layout<std::uint64_t, std::uint64_t>());
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.idx, 0u);
  EXPECT_FALSE(m.contains_key(3));
  m.insert(4, 4);
  EXPECT_EQ(*m.get(4), 4u);
}

} // namespace
