// HashMap against std::unordered_map under random inserts, lookups and removals, with the real
// seeded hasher and with hashers that make every key collide or cluster (where the probing across
// chunks and the overflow counts that removal lowers are exercised); values that count themselves
// catch leaks and double destruction. The iteration order against a vector kept by the rules
// (appended on insert, the last entry moved into a removed one's place). The tag matcher against
// its portable form. Then text keys looked up by Str, and the Debug form.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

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

// Every hash has the same top byte, the tag, and its own home: each lookup meets tags of other
// keys in its chunk and tells them apart by the key.
struct SameTagState {
  struct Hasher {
    std::uint64_t sum = 0;
    void write(const void* p, tavo::usize n) noexcept {
      for (tavo::usize i = 0; i < n; ++i) sum = sum * 31 + static_cast<const unsigned char*>(p)[i];
    }
    void write_u8(std::uint8_t b) noexcept { sum = sum * 31 + b; }
    std::uint64_t finish() const noexcept { return 0xa700000000000000ull | (sum & 0xff); }
  };
  Hasher build_hasher() const noexcept { return {}; }
};
// Top bytes 0 and 1 alternate: the tag byte must never read as a free slot.
struct LowTopByteState {
  struct Hasher {
    std::uint64_t sum = 0;
    void write(const void* p, tavo::usize n) noexcept {
      for (tavo::usize i = 0; i < n; ++i) sum = sum * 131 + static_cast<const unsigned char*>(p)[i];
    }
    void write_u8(std::uint8_t b) noexcept { sum = sum * 131 + b; }
    std::uint64_t finish() const noexcept { return (sum & 1) << 56 | (sum & 0xffff); }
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
    EXPECT_EQ(Tracked::LIVE, long(theirs.size()));
  }
  EXPECT_EQ(Tracked::LIVE, 0);
}

TEST(HashMap, RandomOperationsAgreeWithStdUnorderedMap) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    random_ops_against_std<tavo::hash::RandomState>(seed, 300, 6000);
    random_ops_against_std<CollidingState>(seed + 10, 60, 1500);
    random_ops_against_std<ClusteringState>(seed + 20, 100, 3000);
  }
}

TEST(HashMap, RandomOperationsWithCollidingTagsAgreeWithStdUnorderedMap) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    random_ops_against_std<SameTagState>(seed + 30, 400, 6000);
    random_ops_against_std<LowTopByteState>(seed + 40, 400, 6000);
  }
}

// The map's iteration, after every step, equals a vector kept by the rules: a new key is
// appended, a replaced value stays in its place, a removal moves the last entry into the hole.
template <class S>
void iteration_order_follows_model(unsigned seed, int key_space, int rounds) {
  SCOPED_TRACE(seed);
  tavo::HashMap<int, int, S> ours;
  std::vector<std::pair<int, int>> model;
  std::mt19937 rng(seed);
  const auto find = [&](int k) {
    return std::find_if(model.begin(), model.end(), [k](const auto& e) { return e.first == k; });
  };
  for (int r = 0; r < rounds; ++r) {
    const int key = int(rng() % unsigned(key_space));
    if (rng() % 3 != 0) {
      ours.insert(key, r);
      if (auto it = find(key); it != model.end())
        it->second = r;
      else
        model.emplace_back(key, r);
    } else {
      ours.remove(key);
      if (auto it = find(key); it != model.end()) {
        *it = model.back();
        model.pop_back();
      }
    }
    const std::vector<std::pair<int, int>> seen(ours.begin(), ours.end());
    ASSERT_EQ(seen, model) << "after round " << r;
  }
}

TEST(HashMap, IterationOrderFollowsInsertionAndSwapRemoval) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    iteration_order_follows_model<tavo::hash::RandomState>(seed, 200, 2000);
    iteration_order_follows_model<CollidingState>(seed + 10, 40, 800);
    iteration_order_follows_model<SameTagState>(seed + 20, 200, 2000);
  }
}

// Keys inserted one by one through many doublings of the table: after each insertion every key
// so far is found, and a key not inserted is not.
TEST(HashMap, GrowthKeepsEveryKey) {
  tavo::HashMap<std::uint64_t, std::uint64_t> m;
  const auto key = [](std::uint64_t i) { return i * 0x9e3779b97f4a7c15ull + 1; };
  for (std::uint64_t n = 0; n < 1500; ++n) {
    ASSERT_FALSE(m.insert(key(n), n).has_value());
    ASSERT_EQ(m.len(), n + 1);
    for (std::uint64_t i = 0; i <= n; ++i) {
      const std::uint64_t* v = m.get(key(i));
      ASSERT_TRUE(v != nullptr && *v == i) << "key " << i << " of " << n + 1;
    }
    ASSERT_EQ(m.get(key(n + 1)), nullptr);
  }
}

// Hundreds of keys with one home: the chunks they go past count more than a byte holds. Removing
// most of them and putting them back must not lose the keys stored furthest on.
TEST(HashMap, LongProbeRunsSurviveRemovalAndReinsertion) {
  tavo::HashMap<int, int, CollidingState> m;
  constexpr int N = 700;
  for (int k = 0; k < N; ++k) m.insert(k, k);
  for (int k = 0; k < N; k += 3) ASSERT_EQ(m.remove(k), std::optional<int>(k));
  for (int k = 0; k < N; ++k) ASSERT_EQ(m.contains_key(k), k % 3 != 0) << k;
  for (int k = 0; k < N; ++k) {
    if (k % 3 != 0) {
      ASSERT_EQ(m.remove(k), std::optional<int>(k));
    }
  }
  EXPECT_TRUE(m.is_empty());
  for (int k = N; k-- > 0;) m.insert(k, -k);
  for (int k = 0; k < N; ++k) ASSERT_EQ(*m.get(k), -k) << k;
  EXPECT_EQ(m.get(N), nullptr);
}

TEST(HashMap, CopiesAreIndependent) {
  tavo::HashMap<int, int> a;
  for (int k = 0; k < 100; ++k) a.insert(k, k);
  tavo::HashMap<int, int> b = a;
  b.remove(5);
  b.insert(500, 1);
  EXPECT_EQ(*a.get(5), 5);
  EXPECT_EQ(a.get(500), nullptr);
  EXPECT_EQ(b.get(5), nullptr);
  EXPECT_EQ(*b.get(500), 1);
  EXPECT_EQ(a.len(), 100u);
  EXPECT_EQ(b.len(), 100u);
}

// The tag compare against the byte-by-byte form, on chunks whose 64 bytes are random (so the
// count, the spare bytes and the index bytes next to the tags hold the tag too) and for every tag.
TEST(HashMap, TagMatchAgreesWithPortableForm) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    tavo::hash::detail::MapChunk c;
    auto* bytes = reinterpret_cast<unsigned char*>(&c);
    const unsigned alphabet = round % 2 == 0 ? 4 : 256; // few values: many matches
    for (std::size_t i = 0; i < sizeof c; ++i)
      bytes[i] = static_cast<unsigned char>(rng() % alphabet);
    for (unsigned t = 0; t < 256; ++t) {
      const auto tag = static_cast<std::uint8_t>(t);
      ASSERT_EQ(tavo::hash::detail::match_tags(c, tag),
                tavo::hash::detail::match_tags_portable(c, tag))
          << "round " << round << " tag " << t;
    }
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
