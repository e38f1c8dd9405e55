// replace and replacen against a std::string oracle built from std::string_view::find.
#include <tavo/str/replace.hpp>

#include <random>
#include <string>

#include "alloc/test_allocator.hpp"

namespace {
using namespace tavo;
using test::AllocLog;

// `last` marks the end of the input already copied or replaced, p is where the next search starts,
// and n counts replacements up to `count`. With s = "abc", an empty `from` and to = "-", each
// match adds "-" and then copies one character, and the match at the end adds the last "-", giving
// "-a-b-c-".
std::string oracle(std::string_view s, std::string_view from, std::string_view to, usize count) {
  std::string out;
  usize last = 0, n = 0;
  for (usize p = 0; n < count && (p = s.find(from, p)) != std::string_view::npos; ++n) {
    out.append(s.substr(last, p - last)).append(to);
    last = p + from.size();
    if (from.empty()) {
      if (p == s.size()) {
        // One past the end says that no tail is left; substr would throw for such a start, so the
        // final append tests for it.
        last = s.size() + 1;
        break;
      }
      // Empty matches stand between characters.
      usize q = p + 1;
      while (q < s.size() && (static_cast<unsigned char>(s[q]) & 0xC0) == 0x80) ++q;
      out.append(s.substr(p, q - p));
      last = p = q;
      continue;
    }
    // The search resumes behind the match, so matches never overlap: "aaa" holds "aa" once.
    p = last;
  }
  if (last <= s.size()) out.append(s.substr(last));
  return out;
}

TEST(StrReplace, AgainstOracle) {
  AllocLog log;
  std::mt19937_64 rng(1);
  for (int round = 0; round < 500; ++round) {
    std::string s, from, to;
    for (usize i = rng() % 30; i > 0; --i) s += "ab\xc3\xa9"[rng() % 3];
    // About one round in three has an empty pattern.
    for (usize i = rng() % 3; i > 0; --i) from += "ab"[rng() % 2];
    for (usize i = rng() % 3; i > 0; --i) to += "xyz"[rng() % 3];
    if (s.size() && (static_cast<unsigned char>(s.back()) == 0xC3)) s.pop_back();
    // A count of 0 must return the text unchanged.
    usize count = rng() % 4;
    EXPECT_EQ(str::replace(Str(s), Str(from), Str(to)).view(), oracle(s, from, to, ~usize(0)))
        << s << " / " << from;
    EXPECT_EQ(str::replacen(Str(s), Str(from), Str(to), count).view(), oracle(s, from, to, count))
        << s << " / " << from << " " << count;
  }
  EXPECT_EQ(str::replace("a,b,,c", ',', "; ").view(), "a; b; ; c");
  EXPECT_EQ(str::replace("abc", "", "-").view(), "-a-b-c-");
  EXPECT_EQ(str::replace("\u00e9t\u00e9", U'\u00e9', "e").view(), "ete");
}

} // namespace
