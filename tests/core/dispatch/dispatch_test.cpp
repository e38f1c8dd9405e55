// The choice of a dispatch table: the widest variant the processor runs, under the cap that the
// benchmarks set to measure one tier at a time; every table resolved before the cap changes
// chooses again, and lifting the cap restores the widest choice.
#include <vector>

#include "core/dispatch/dispatch.hpp"
#include "support/variants.hpp"

namespace {
using tavo::dispatch::Level;
namespace dispatch = tavo::dispatch;

using Fn = int (*)() noexcept;
int portable() noexcept {
  return 0;
}
int sse2() noexcept {
  return 1;
}
int avx2() noexcept {
  return 2;
}
int avx512() noexcept {
  return 3;
}
constexpr dispatch::Variant<Fn> TABLE[] = {
    {"portable", Level::Portable, portable},
    {"sse2", Level::Sse2, sse2},
    {"avx2", Level::Avx2, avx2},
    {"avx512", Level::Avx512, avx512},
};
std::span<const dispatch::Variant<Fn>> table() noexcept {
  return TABLE;
}
// Only the portable and the AVX2 entries: a cap between levels falls back to the next below.
constexpr dispatch::Variant<Fn> SPARSE[] = {
    {"portable", Level::Portable, portable},
    {"avx2", Level::Avx2, avx2},
};
std::span<const dispatch::Variant<Fn>> sparse() noexcept {
  return SPARSE;
}

// The index of the entry a table of every level should choose: the widest the processor runs
// at or below the cap.
int expected(Level cap) {
  int want = 0;
  for (const auto& v : TABLE)
    if (v.level <= cap && dispatch::supports(v.level)) want = int(v.level);
  return want;
}

constinit dispatch::Dispatch<Fn> FULL{table};
constinit dispatch::Dispatch<Fn> PARTIAL{sparse};

TEST(Dispatch, ChoosesTheWidestUnderTheCapAndAgainWhenItChanges) {
  const int widest = expected(Level::Avx512);
  EXPECT_EQ(FULL(), widest);
  const int sparse_widest = dispatch::supports(Level::Avx2) ? 2 : 0;
  EXPECT_EQ(PARTIAL(), sparse_widest);
  for (Level cap : {Level::Portable, Level::Sse2, Level::Avx2, Level::Avx512, Level::Sse2}) {
    dispatch::cap_level(cap);
    EXPECT_EQ(FULL(), expected(cap)) << tavo::test::level_name(cap);
    EXPECT_EQ(FULL.get()(), expected(cap)) << tavo::test::level_name(cap);
    EXPECT_EQ(PARTIAL(), cap >= Level::Avx2 ? sparse_widest : 0) << tavo::test::level_name(cap);
  }
  // Lifting the cap restores the widest choice; the table's own entries stay available.
  dispatch::cap_level(Level::Avx512);
  EXPECT_EQ(FULL(), widest);
  EXPECT_EQ(PARTIAL(), sparse_widest);
  EXPECT_TRUE(TABLE[0].available());
}

// A pinned choice holds until the cap changes.
TEST(Dispatch, SetPinsAVariant) {
  FULL.set(portable);
  EXPECT_EQ(FULL(), 0);
  dispatch::cap_level(Level::Avx512);
  EXPECT_EQ(FULL(), expected(Level::Avx512));
}

// The levels are ordered narrowest first, and each implies the ones below it on this processor.
TEST(Dispatch, LevelsNest) {
  const Level levels[] = {Level::Portable, Level::Sse2, Level::Avx2, Level::Avx512};
  for (std::size_t i = 1; i < std::size(levels); ++i) {
    EXPECT_LT(levels[i - 1], levels[i]);
    if (dispatch::supports(levels[i])) {
      EXPECT_TRUE(dispatch::supports(levels[i - 1])) << tavo::test::level_name(levels[i]);
    }
  }
}

} // namespace
