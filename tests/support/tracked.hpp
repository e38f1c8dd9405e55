// An element that counts how many of its kind are alive and remembers which input it came from,
// for checking that a sort interrupted by a throwing comparison loses and duplicates nothing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <tavo/config.hpp>

namespace tavo::test {

struct Tracked {
  static inline long LIVE = 0;
  int key = 0;
  int id = -1; // -1: moved from
  Tracked(int k, int i) : key(k), id(i) { ++LIVE; }
  Tracked(const Tracked& o) : key(o.key), id(o.id) { ++LIVE; }
  Tracked(Tracked&& o) noexcept : key(o.key), id(o.id) {
    o.id = -1;
    ++LIVE;
  }
  Tracked& operator=(const Tracked& o) = default;
  Tracked& operator=(Tracked&& o) noexcept {
    key = o.key;
    id = o.id;
    o.id = -1;
    return *this;
  }
  ~Tracked() { --LIVE; }
};

// What the throwing comparison throws.
struct Boom {};

// Every element is in the slice exactly once, and no temporary outlived the sort.
inline void check_intact(const std::vector<Tracked>& v) {
  std::vector<int> ids;
  for (const auto& t : v) ids.push_back(t.id);
  std::sort(ids.begin(), ids.end());
  for (usize i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], int(i));
  EXPECT_EQ(Tracked::LIVE, long(v.size()));
}

} // namespace tavo::test
