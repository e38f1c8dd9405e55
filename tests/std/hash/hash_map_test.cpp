// HashMap against std::unordered_map under random inserts, lookups and removals, with the real
// seeded hasher and with hashers that make every key collide or cluster (where the probing and
// the backward-shift removal are exercised); values that count themselves catch leaks and double
// destruction. Then text keys looked up by Str, and the Debug form.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

#include <tavo/fmt.hpp>
#include <tavo/hash_map.hpp>

#include "support/tracked.hpp"

namespace {

using namespace tavo::literals;
using tavo::test::Tracked;

// Every key hashes alike: one long probe run.
struct CollidingState {
  struct Hasher {
    void write(const void*, tavo::usize) noexcept {}
    void write_u8(std::uint8_t) noexcept {}
    std::uint64_t finish() const noexcept { return 0x5a5a; }
  };
  Hasher build_hasher() const noexcept { return {}; }
};
// Four homes for all keys, next to each other and at the end of the table, so runs wrap around.
struct ClusteringState {
  struct Hasher {
    std::uint64_t sum = 0;
    void write(const void* p, tavo::usize n) noexcept {
      for (tavo::usize i = 0; i < n; ++i) sum += static_cast<const unsigned char*>(p)[i];
    }
    void write_u8(std::uint8_t b) noexcept { sum += b; }
    std::uint64_t finish() const noexcept { return ~std::uint64_t(0) - (sum & 3); }
  };
  Hasher build_hasher() const noexcept { return {}; }
};

template <class S>
void random_ops_against_std(unsigned seed, int key_space, int rounds) {
  SCOPED_TRACE(seed);
  {
    tavo::HashMap<int, Tracked, S> ours;
    std::unordered_map<int, int> theirs;
    std::mt19937 rng(seed);
    for (int r = 0; r < rounds; ++r) {
      const int key = int(rng() % unsigned(key_space));
      switch (rng() % 4) {
        case 0:
        case 1: {
          const auto old = ours.insert(key, Tracked(key, r));
          const auto it = theirs.find(key);
          ASSERT_EQ(old.has_value(), it != theirs.end());
          if (old) {
            EXPECT_EQ(old->id, it->second);
          }
          theirs[key] = r;
          break;
        }
        case 2: {
          const auto got = ours.remove(key);
          const auto it = theirs.find(key);
          ASSERT_EQ(got.has_value(), it != theirs.end()) << "key " << key;
          if (got) {
            EXPECT_EQ(got->id, it->second);
            theirs.erase(it);
          }
          break;
        }
        default: {
          const Tracked* got = ours.get(key);
          const auto it = theirs.find(key);
          ASSERT_EQ(got != nullptr, it != theirs.end()) << "key " << key;
          if (got) {
            EXPECT_EQ(got->id, it->second);
          }
        }
      }
      ASSERT_EQ(ours.len(), theirs.size());
    }
    // Every entry once, each with its latest value; every other key absent.
    std::size_t seen = 0;
    for (const auto& [k, v] : ours) {
      ASSERT_EQ(theirs.at(k), v.id);
      ++seen;
    }
    EXPECT_EQ(seen, theirs.size());
    for (int k = 0; k < key_space; ++k) EXPECT_EQ(ours.contains_key(k), theirs.count(k) == 1);
    EXPECT_EQ(Tracked::live, long(theirs.size()));
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(HashMap, RandomOperationsAgreeWithStdUnorderedMap) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    random_ops_against_std<tavo::hash::RandomState>(seed, 300, 6000);
    random_ops_against_std<CollidingState>(seed + 10, 60, 1500);
    random_ops_against_std<ClusteringState>(seed + 20, 100, 3000);
  }
}

TEST(HashMap, ClearAndReserve) {
  tavo::HashMap<std::uint64_t, int> m = tavo::HashMap<std::uint64_t, int>::with_capacity(100);
  for (std::uint64_t i = 0; i < 1000; ++i) m.insert(i * 0x9e3779b97f4a7c15ull, int(i));
  EXPECT_EQ(m.len(), 1000u);
  EXPECT_EQ(*m.get(std::uint64_t(999) * 0x9e3779b97f4a7c15ull), 999);
  m.clear();
  EXPECT_TRUE(m.is_empty());
  EXPECT_EQ(m.get(std::uint64_t(0)), nullptr);
  m.insert(7, 1);
  EXPECT_EQ(*m.get(std::uint64_t(7)), 1);
}

TEST(HashMap, TextKeysAndDebug) {
  tavo::HashMap<tavo::String, int> stock;
  stock.insert(tavo::String("bolts"), 120);
  stock.insert(tavo::String("nuts"), 7);
  ASSERT_NE(stock.get(tavo::Str("bolts")), nullptr);
  *stock.get(tavo::Str("bolts")) += 1;
  EXPECT_EQ(*stock.get(tavo::Str("bolts")), 121);
  EXPECT_EQ(stock.get(tavo::Str("bolt")), nullptr);
  EXPECT_EQ(stock.insert(tavo::String("nuts"), 8), std::optional<int>(7));
  const tavo::String shown = tavo::format("{:?}"_f, stock);
  EXPECT_EQ(std::string(shown.as_str().view()), "{\"bolts\": 121, \"nuts\": 8}");
  EXPECT_EQ(stock.remove(tavo::Str("bolts")), std::optional<int>(121));
  EXPECT_EQ(std::string(tavo::format("{:?}"_f, stock).as_str().view()), "{\"nuts\": 8}");
}

TEST(HashMap, TwoMapsSeedDifferently) {
  // Same keys, separate RandomStates: the hashes differ, so the layouts are not the same.
  tavo::HashMap<int, int> a, b;
  EXPECT_NE(a.hasher().hash_one("k", 1), b.hasher().hash_one("k", 1));
}

} // namespace
