// The conveniences every library iterator gets from its range base (count, last, nth, take,
// skip, collect into a Vec), checked on split_whitespace against std::istringstream's split of
// the same ASCII texts, for every position.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <tavo/str.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/vec.hpp>

namespace tavo {
namespace {

using str::split_whitespace;

std::vector<std::string> words_of(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> strings(const Vec<Str>& v) {
  std::vector<std::string> out;
  for (Str s : v) out.emplace_back(s.view());
  return out;
}

TEST(IterConveniences, AgreeWithAnIndependentSplit) {
  for (const char* text : {"", "   ", "one", " a b  c\td\n", "x y z w v u t s r q p", "\n lead"}) {
    SCOPED_TRACE(text);
    const std::vector<std::string> words = words_of(text);
    const usize n = words.size();
    EXPECT_EQ(split_whitespace(text).count(), n);
    auto last = split_whitespace(text).last();
    EXPECT_EQ(last.has_value(), n > 0);
    if (last) {
      EXPECT_EQ(std::string(last->view()), words.back());
    }
    EXPECT_EQ(strings(split_whitespace(text).collect<Vec<Str>>()), words);
    for (usize k = 0; k <= n + 1; ++k) {
      SCOPED_TRACE(k);
      auto nth = split_whitespace(text).nth(k);
      EXPECT_EQ(nth.has_value(), k < n);
      if (nth) {
        EXPECT_EQ(std::string(nth->view()), words[k]);
      }
      const usize head = std::min(k, n);
      const auto split = words.begin() + static_cast<std::ptrdiff_t>(head);
      const std::vector<std::string> first(words.begin(), split);
      const std::vector<std::string> rest(split, words.end());
      EXPECT_EQ(strings(split_whitespace(text).take(k).collect<Vec<Str>>()), first);
      EXPECT_EQ(strings(split_whitespace(text).skip(k).collect<Vec<Str>>()), rest);
      EXPECT_EQ(split_whitespace(text).skip(k).count(), rest.size());
      // On a named iterator, take and nth advance it; what follows stays.
      auto it = split_whitespace(text);
      EXPECT_EQ(it.take(k).count(), head);
      EXPECT_EQ(strings(it.collect<Vec<Str>>()), rest);
      auto again = split_whitespace(text);
      (void)again.nth(k);
      EXPECT_EQ(again.count(), k < n ? n - k - 1 : 0);
      // Adapters are iterators too: range-for, and adapters of adapters.
      std::vector<std::string> looped;
      for (Str w : split_whitespace(text).skip(1).take(k)) looped.emplace_back(w.view());
      const usize from = std::min<usize>(1, n), to = std::min(n, from + k);
      EXPECT_EQ(looped, std::vector<std::string>(words.begin() + from, words.begin() + to));
    }
  }
}

} // namespace
} // namespace tavo
