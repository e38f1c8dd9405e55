// Sorting with a comparison that panics: the panic unwinds out of the sort through its guards,
// catch_unwind takes it, and every element is still there exactly once. Both sorts, several
// input shapes, panics early, midway and at the last comparison.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <tavo/sort.hpp>

#include "std/panic_support.hpp"
#include "support/tracked.hpp"

namespace {

using tavo::usize;
using tavo::test::check_intact;
using tavo::test::Tracked;

std::vector<int> keys_of(int shape, usize n, std::mt19937_64& rng) {
  std::vector<int> k(n);
  for (usize i = 0; i < n; ++i) {
    switch (shape) {
    case 0: k[i] = int(rng() % 100000); break; // random
    case 1: k[i] = int(rng() % 4); break;      // few distinct
    case 2: k[i] = int(n - i); break;          // descending
    default: k[i] = int(i % 17); break;        // sawtooth
    }
  }
  return k;
}

template <class Sort>
void panicking_comparison_loses_nothing(Sort sort) {
  std::mt19937_64 rng(11);
  for (int shape = 0; shape < 4; ++shape)
    for (usize n : {20, 21, 300, 3000}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", n " << n);
      const auto keys = keys_of(shape, n, rng);
      auto tracked = [&] {
        std::vector<Tracked> v;
        v.reserve(n);
        for (usize i = 0; i < n; ++i) v.emplace_back(keys[i], int(i));
        return v;
      };
      // The comparisons of a whole sort of these elements (plain ints may take another path).
      usize total = 0;
      {
        std::vector<Tracked> k = tracked();
        sort(k, [&](const Tracked& a, const Tracked& b) {
          ++total;
          return a.key < b.key;
        });
      }
      for (usize at : {usize(1), total / 3, total / 2, total}) {
        std::vector<Tracked> v = tracked();
        usize calls = 0;
        const auto msg = tavo::test::panic_message([&] {
          sort(v, [&](const Tracked& a, const Tracked& b) {
            if (++calls == at) TAVO_PANIC("comparison {} failed", at);
            return a.key < b.key;
          });
        });
        ASSERT_TRUE(msg.has_value());
        EXPECT_EQ(*msg, "comparison " + std::to_string(at) + " failed");
        check_intact(v);
      }
    }
}

TEST(SortPanics, StableSortLosesNothing) {
  panicking_comparison_loses_nothing([](auto& v, auto less) { tavo::slice::sort_by(v, less); });
}

TEST(SortPanics, UnstableSortLosesNothing) {
  panicking_comparison_loses_nothing(
      [](auto& v, auto less) { tavo::slice::sort_unstable_by(v, less); });
}

} // namespace
