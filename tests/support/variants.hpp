// Tests over a dispatch table, one test per variant: INSTANTIATE_TEST_SUITE_P over the indices
// of a table, the tests named after the variants, and the visible skip of a variant whose
// instructions this processor lacks (the test report then says which tiers did not run here).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

#include "core/dispatch/dispatch.hpp"

namespace tavo::test {

inline const char* level_name(dispatch::Level level) {
  switch (level) {
  case dispatch::Level::Portable: return "portable";
  case dispatch::Level::Sse2: return "SSE2";
  case dispatch::Level::Avx2: return "AVX2";
  case dispatch::Level::Avx512: return "AVX-512 F/BW/VL";
  }
  return "unknown";
}

// The indices 0 .. n - 1 of a table's entries.
inline auto variant_indices(std::size_t n) {
  return ::testing::Range<std::size_t>(0, n);
}

// Names the test of index i after entry i of the list that `list()` returns (letters, digits
// and underscores: "two-way" becomes two_way).
template <class List>
auto variant_names(List list) {
  return [list](const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name = list()[info.param].name;
    for (char& c : name)
      if (!(std::isalnum(static_cast<unsigned char>(c)))) c = '_';
    return name;
  };
}

} // namespace tavo::test

// Skips the rest of the test, saying why, when this processor cannot run variant `v`.
#define TAVO_SKIP_UNLESS_AVAILABLE(v)                                                              \
  if (!(v).available())                                                                            \
  GTEST_SKIP() << "this processor lacks the " << ::tavo::test::level_name((v).level)               \
               << " instructions of the " << (v).name << " variant"
