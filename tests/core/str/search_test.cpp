// The searchers and the text operations on them, against std::string_view::find/rfind.
#include <random>
#include <string>
#include <vector>

#include <tavo/str/ops.hpp>

#include "core/str/find_wide.hpp"
#include "core/support.hpp"
#include "support/variants.hpp"

namespace {
using namespace tavo::literals;
using tavo::Str;
using tavo::usize;
using tavo::str::pattern::CharSearcher;
using tavo::str::pattern::SearchStep;
using tavo::str::pattern::StrSearcher;
namespace str = tavo::str;

// Collects the starts of leftmost, non-overlapping matches in ascending order: "aa" in "aaaa"
// gives 0 and 2. An empty needle matches at the boundaries of characters, the end of the text
// included.
std::vector<usize> oracle_fw(std::string_view h, std::string_view n) {
  std::vector<usize> out;
  for (usize p = 0; (p = h.find(n, p)) != std::string_view::npos;) {
    out.push_back(p);
    if (n.empty()) {
      // Empty matches stand at character boundaries only.
      if (p == h.size()) break;
      ++p;
      while (p < h.size() && (static_cast<unsigned char>(h[p]) & 0xC0) == 0x80) ++p;
    } else {
      p += n.size();
    }
  }
  return out;
}

// Collects match starts from the end, in descending order. This is not always the forward list
// reversed: "aa" in "aaaaa" gives 3 and 1 here but 0 and 2 forward.
std::vector<usize> oracle_bw(std::string_view h, std::string_view n) {
  std::vector<usize> out;
  usize e = h.size();
  if (n.empty()) {
    // Counting down from size + 1 visits the end of the text first and still reaches 0 without the
    // unsigned index wrapping.
    for (usize i = h.size() + 1; i-- > 0;)
      if (Str(h).is_char_boundary(i)) out.push_back(i);
    return out;
  }
  // The guard keeps e - n.size() from wrapping below zero. That difference is the last start whose
  // match still ends at or before e, which keeps matches from overlapping.
  while (e >= n.size()) {
    usize p = h.rfind(n, e - n.size());
    if (p == std::string_view::npos) break;
    out.push_back(p);
    e = p;
  }
  return out;
}

// Drains the searcher through next_match and keeps the start of each match. The searcher is taken
// by value, so the caller's object is not advanced.
template <class S>
std::vector<usize> starts_fw(S s) {
  std::vector<usize> out;
  while (auto m = s.next_match()) out.push_back(m->first);
  return out;
}
// The same from the other end, giving starts in descending order to set against oracle_bw.
template <class S>
std::vector<usize> starts_bw(S s) {
  std::vector<usize> out;
  while (auto m = s.next_match_back()) out.push_back(m->first);
  return out;
}

// Steps must tile the text in order: consecutive, matches where the oracle says, Done at the end.
template <class S>
void check_steps(S s, std::string_view h, const std::vector<usize>& fw, usize nlen) {
  // pos is where the previous step ended. Requiring the next step to start there rules out gaps
  // and overlaps. A failed ASSERT leaves only this helper, and the calling test goes on.
  usize pos = 0;
  std::vector<usize> found;
  for (;;) {
    SearchStep st = s.next();
    if (st.is_done()) break;
    ASSERT_EQ(st.start(), pos);
    ASSERT_TRUE(Str(h).is_char_boundary(st.end()));
    if (st.is_match()) {
      found.push_back(st.start());
      ASSERT_EQ(st.end() - st.start(), nlen);
    } else {
      // Only a match may be empty. A rejection has to make progress, or this loop could run
      // forever.
      ASSERT_GT(st.end(), st.start());
    }
    pos = st.end();
  }
  EXPECT_EQ(pos, h.size());
  EXPECT_EQ(found, fw);
  // A finished searcher must keep answering Done.
  EXPECT_TRUE(s.next().is_done());
}

template <class S>
void check_steps_back(S s, std::string_view h, const std::vector<usize>& bw) {
  // Mirror of the forward check: pos starts at the end of the text, each step must end there, and
  // it moves down to the step's start until it reaches 0.
  usize pos = h.size();
  std::vector<usize> found;
  for (;;) {
    SearchStep st = s.next_back();
    if (st.is_done()) break;
    ASSERT_EQ(st.end(), pos);
    ASSERT_TRUE(Str(h).is_char_boundary(st.start()));
    if (st.is_match()) found.push_back(st.start());
    pos = st.start();
  }
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(found, bw);
}

// Runs one text and needle through the searcher in both directions, by matches and by steps, and
// then through find, rfind and contains. A new searcher is built for each pass. Both arguments
// must be valid UTF-8, as steps are checked against character boundaries.
void check_str(std::string_view h, std::string_view n) {
  SCOPED_TRACE(std::string(h) + " / " + std::string(n));
  auto fw = oracle_fw(h, n), bw = oracle_bw(h, n);
  EXPECT_EQ(starts_fw(StrSearcher(h, n)), fw);
  EXPECT_EQ(starts_bw(StrSearcher(h, n)), bw);
  check_steps(StrSearcher(h, n), h, fw, n.size());
  check_steps_back(StrSearcher(h, n), h, bw);
  auto f = str::find(h, n);
  // The first entry of the forward list is the leftmost match and the first of the backward list
  // the rightmost, so the same lists serve find and rfind.
  EXPECT_EQ(f, fw.empty() ? std::nullopt : std::optional(fw[0]));
  EXPECT_EQ(str::rfind(h, n), bw.empty() ? std::nullopt : std::optional(bw[0]));
  EXPECT_EQ(str::contains(h, n), !fw.empty());
}

// Picks single bytes, so the alphabet must be ASCII and not empty. A repeated letter is drawn more
// often: in "aab", a is twice as likely as b.
std::string random_text(std::mt19937_64& rng, usize len, std::string_view alphabet) {
  std::string s;
  for (usize i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

// Small alphabets make partial matches and repeats frequent. This is a plain function rather than
// a test so that the variant test can run it again for each forward path.
void random_texts() {
  std::mt19937_64 rng(42);
  for (std::string_view alpha : {"ab", "abc", "aab", "abcd"}) {
    for (int round = 0; round < 400; ++round) {
      std::string h = random_text(rng, rng() % 80, alpha);
      std::string n = random_text(rng, 1 + rng() % 8, alpha);
      // Half the time the needle is taken from the text, so there is something to find.
      if (round % 2 && h.size() > 2) {
        // a lies inside the text and b between a + 1 and its size, so the needle has at least one
        // byte and may be the whole text.
        usize a = rng() % h.size(), b = a + 1 + rng() % (h.size() - a);
        n = h.substr(a, b - a);
      }
      check_str(h, n);
    }
  }
}

// Periodic needles drive the short-period case with its memory, and the long-period case
// through a needle that is periodic except at one byte.
void periodic_needles() {
  std::mt19937_64 rng(3);
  std::vector<std::string> needles = {"aa",   "aaa",  "abab",    "aabaab", "abaaba",  "abcabcab",
                                      "aaab", "baaa", "abababc", "zabab",  "aabaaab", "ababa"};
  // Adds a lone b between runs of a: "ab" for i = 0, "aaaaba" for i = 1, up to sixteen a, b and
  // five a for i = 5.
  for (int i = 0; i < 6; ++i)
    needles.push_back(std::string(1 + i * 3, 'a') + "b" + std::string(i, 'a'));
  for (const auto& n : needles) {
    for (int round = 0; round < 60; ++round) {
      std::string h;
      // About three pieces in four are prefixes of the needle, the rest a single b, so the text is
      // full of near misses and of matches that run into each other.
      while (h.size() < 120)
        h += (rng() % 4 ? n.substr(0, 1 + rng() % n.size()) : std::string("b"));
      check_str(h, n);
    }
  }
}

TEST(StrSearcher, Cases) {
  check_str("aaaa", "aa");
  // Occurrences at 0 and 2 overlap, so the forward search reports only 0 and the backward search
  // only 2.
  check_str("ababab", "abab");
  check_str("abc", "abcd");
  check_str("", "a");
  check_str("", "");
  check_str("abc", "");
  // With an empty needle the matches must fall between characters of one, two and four bytes, not
  // inside them.
  check_str("h\u00e9llo w\u00f6rld \U0001F600!", "");
  check_str("h\u00e9llo w\u00f6rld \U0001F600!", "\u00f6r");
  check_str("\ua041\ua041x\ua041", "\ua041");
  check_str("\xe2\x82\xac\xe2\x82\xac", "\xe2\x82\xac");
  check_str("\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9");
  check_str("needle in a haystack with a needle", "needle");
}

// Builds text and needle from whole characters, so both stay valid UTF-8. Several of the
// characters end in the byte 0x81, which makes a match of the last byte alone a poor sign of a
// real one.
void non_ascii_random() {
  std::mt19937_64 rng(11);
  const char* chars[] = {"a", "\u00e9", "\ua041", "\U0001F600", "\u0101", "\u0141"};
  for (int round = 0; round < 300; ++round) {
    std::string h, n;
    for (usize i = rng() % 40; i > 0; --i) h += chars[rng() % 6];
    for (usize i = 1 + rng() % 3; i > 0; --i) n += chars[rng() % 6];
    check_str(h, n);
  }
}

// One test per forward path: Two-Way alone, and each wide filter in front of it; a filter this
// processor cannot run is skipped, saying so.
namespace d = tavo::str::pattern::detail;
// The parameter is an index into the table of forward paths. The skip in SetUp comes before the
// test body, so a path the processor lacks is never installed or called.
class WideVariant : public ::testing::TestWithParam<usize> {
 protected:
  void SetUp() override { TAVO_SKIP_UNLESS_AVAILABLE(v()); }
  static const tavo::dispatch::Variant<d::WideFind>& v() { return d::wide_variants()[GetParam()]; }
};
INSTANTIATE_TEST_SUITE_P(Table, WideVariant, tavo::test::variant_indices(d::wide_variants().size()),
                         tavo::test::variant_names(d::wide_variants));

TEST_P(WideVariant, SearchesAgainstTheOracle) {
  // The forward path is a setting shared by the whole program, so the current choice is kept and
  // put back at the end; otherwise later tests would run with this variant. An ASSERT added
  // directly to this body could return before that happens.
  const d::WideFind chosen = d::wide_find();
  d::set_wide_find(v().fn);
  random_texts();
  periodic_needles();
  non_ascii_random();
  // Long needles whose first and last bytes match everywhere: the filter gives up and Two-Way
  // finishes the search.
  for (usize m : {3, 50, 300}) {
    std::string n = std::string(m - 1, 'a') + "a";
    // For m = 3 the needle is "aba". The text is all a but for the one needle put in at 15000, so
    // its first and last bytes match nearly everywhere while the middle decides.
    n[m / 2] = 'b';
    std::string h(20000, 'a');
    h.replace(15000, m, n);
    check_str(h, n);
    // Appending the needle adds a second match at 20000, flush with the end of the text.
    check_str(h + n, n);
  }
  d::set_wide_find(chosen);
}

TEST_P(WideVariant, FilterGivesUpAndResumes) {
  if (v().level == tavo::dispatch::Level::Portable) GTEST_SKIP() << "Two-Way alone filters nothing";
  // The needle is 100 bytes long and the text has no c, so each position passes a test of the
  // first and last bytes and then fails the full comparison.
  std::string h(10000, 'a'), n = "a" + std::string(98, 'c') + "a";
  usize resume = 0;
  auto got = v().fn(reinterpret_cast<const std::uint8_t*>(h.data()), h.size(), 0,
                    reinterpret_cast<const std::uint8_t*>(n.data()), n.size(), resume);
  EXPECT_FALSE(got);
  // On giving up, the filter reports through resume where the next searcher should start. It must
  // have moved forward, and must have stopped before the end.
  EXPECT_GT(resume, 0u);
  EXPECT_LT(resume, h.size());
  // Nothing before the resume point matches.
  EXPECT_EQ(std::string_view(h).substr(0, resume + n.size() - 1).find(n), std::string_view::npos);
}

// Each filter alone, from any start, on small alphabets so candidates are everywhere and
// matches fall at block edges: the leftmost match, or none with nothing matching before the
// point it hands over at.
TEST_P(WideVariant, FilterAloneAgainstTheOracle) {
  if (v().level == tavo::dispatch::Level::Portable) GTEST_SKIP() << "Two-Way alone filters nothing";
  std::mt19937_64 rng(23);
  for (int round = 0; round < 3000; ++round) {
    usize n = rng() % 300, m = 2 + rng() % 12;
    if (m > n) continue;
    // An exclusive upper bound: 'b', 'c' or 'd', for alphabets of one, two or three letters. With
    // one letter, all positions match.
    char letters = char('a' + 1 + rng() % 3);
    std::string h(n, 'a'), nd(m, 'a');
    for (auto& c : h) c = char('a' + rng() % usize(letters - 'a'));
    for (auto& c : nd) c = char('a' + rng() % usize(letters - 'a'));
    // Half the rounds plant the needle. Replacing m bytes with m bytes keeps the length at n, on
    // which the bounds below depend.
    if (rng() % 2) h.replace(rng() % (n - m + 1), m, nd);
    usize from = rng() % (n - m + 1);
    // Starts at the largest value, so a filter that finds nothing and leaves resume unset fails
    // the upper bound check below.
    usize resume = ~usize(0);
    auto got = v().fn(reinterpret_cast<const std::uint8_t*>(h.data()), n, from,
                      reinterpret_cast<const std::uint8_t*>(nd.data()), m, resume);
    usize expect = h.find(nd, from);
    if (got) {
      ASSERT_EQ(*got, expect) << h << " / " << nd << " from " << from;
    } else {
      ASSERT_GE(resume, from);
      ASSERT_LE(resume, n);
      // Finding nothing is acceptable only if there is no match from this start, or the first one
      // lies at or after resume, where the next searcher will still see it.
      ASSERT_TRUE(expect == std::string::npos || expect >= resume) << h << " / " << nd;
    }
  }
}

// A needle longer than the text cannot match, so the whole text comes back as one rejection
// instead of one for each character, from either end.
TEST(StrSearcher, LongerNeedleIsOneRejection) {
  StrSearcher s("abc", "abcd");
  EXPECT_EQ(s.next(), SearchStep::reject(0, 3));
  EXPECT_EQ(s.next(), SearchStep::done());
  StrSearcher b("abc", "abcd");
  EXPECT_EQ(b.next_back(), SearchStep::reject(0, 3));
  EXPECT_EQ(b.next_back(), SearchStep::done());
}

// Matches and rejections take turns: an empty match at each boundary, then the character after it.
// The second character takes bytes 1 to 3, so there is no step at 2. After the last match the
// searcher stays finished for both next and next_match.
TEST(StrSearcher, EmptyNeedleAlternates) {
  StrSearcher s("a\u00e9", "");
  EXPECT_EQ(s.next(), SearchStep::match(0, 0));
  EXPECT_EQ(s.next(), SearchStep::reject(0, 1));
  EXPECT_EQ(s.next(), SearchStep::match(1, 1));
  EXPECT_EQ(s.next(), SearchStep::reject(1, 3));
  EXPECT_EQ(s.next(), SearchStep::match(3, 3));
  EXPECT_EQ(s.next(), SearchStep::done());
  EXPECT_EQ(s.next(), SearchStep::done());
  EXPECT_EQ(s.next_match(), std::nullopt);
}

// ---- CharSearcher ------------------------------------------------------------------------------
void check_char(std::string_view h, char32_t c) {
  // Four bytes hold any character in UTF-8. The encoded form then serves as a string needle for
  // the oracles.
  char buf[4];
  std::string enc(buf, tavo::str::detail::encode_utf8(c, buf));
  SCOPED_TRACE(std::string(h) + " / " + enc);
  auto fw = oracle_fw(h, enc), bw = oracle_bw(h, enc);
  EXPECT_EQ(starts_fw(CharSearcher(h, c)), fw);
  EXPECT_EQ(starts_bw(CharSearcher(h, c)), bw);
  check_steps(CharSearcher(h, c), h, fw, enc.size());
  check_steps_back(CharSearcher(h, c), h, bw);
  // Double-ended: matches from both ends meet without overlap.
  CharSearcher m(h, c);
  // Takes matches in turn from the front and the back of one searcher. For "aaa" the front gives
  // 0, the back 2, the front 1, and then both ends are empty.
  std::vector<usize> front, back;
  for (int k = 0;; ++k) {
    auto x = k % 2 ? m.next_match_back() : m.next_match();
    if (!x) {
      // When one end has nothing left the other is asked too, and a match found there goes to that
      // end's list. The loop stops only once both ends are empty.
      if (auto y = k % 2 ? m.next_match() : m.next_match_back()) {
        (k % 2 ? front : back).push_back(y->first);
        continue;
      }
      break;
    }
    (k % 2 ? back : front).push_back(x->first);
  }
  // The back list was gathered in descending order, so it is appended in reverse to give the full
  // ascending list.
  front.insert(front.end(), back.rbegin(), back.rend());
  EXPECT_EQ(front, fw);
}

TEST(CharSearcher, LastByteAlsoInTheMiddle) {
  // U+A041 is EA 81 81: its last byte is also its middle byte.
  check_char("\ua041\ua041x\ua041", U'\ua041');
  // The byte 0x81 appears four times in this text, but only once after the lead byte of the wanted
  // character.
  check_char("\u0101\u0141\ua041", U'\u0141');
  check_char("", U'a');
  check_char("aaa", U'a');
  check_char("xyz", U'\U0001F600');
}

TEST(CharSearcher, Random) {
  std::mt19937_64 rng(5);
  // Three of the characters drawn end in 0x81 after different lead bytes, so a search led by the
  // last byte meets many false candidates.
  const char* chars[] = {"a", "\u00c1", "\ua041", "\u0441", "\U0001F600", "\x81"};
  const char32_t cs[] = {U'a', U'\u00c1', U'\ua041', U'\u0441', U'\U0001F600', U'\u0001'};
  for (int round = 0; round < 300; ++round) {
    std::string h;
    for (usize i = rng() % 60; i > 0; --i) h += chars[rng() % 5];
    check_char(h, cs[rng() % 6]);
  }
}

// ---- operations ----
template <class It>
std::vector<std::string> all(It it) {
  // Copies the pieces in the order the iterator yields them, so reverse iterators are compared
  // with their lists written last piece first.
  std::vector<std::string> out;
  for (Str s : it) out.emplace_back(s.view());
  return out;
}
using V = std::vector<std::string>;

TEST(StrOps, Split) {
  // An empty pattern also matches at both ends of the text, which gives the empty first and last
  // pieces.
  EXPECT_EQ(all(str::split("abc", "")), (V{"", "a", "b", "c", ""}));
  EXPECT_EQ(all(str::split("a,b,", ',')), (V{"a", "b", ""}));
  EXPECT_EQ(all(str::split_terminator("a,b,", ',')), (V{"a", "b"}));
  // The terminator form drops one empty piece at the end, not all of them: the second comma still
  // leaves an empty piece.
  EXPECT_EQ(all(str::split_terminator("a,b,,", ',')), (V{"a", "b", ""}));
  EXPECT_EQ(all(str::rsplit("a,b,", ',')), (V{"", "b", "a"}));
  EXPECT_EQ(all(str::rsplit_terminator("a,b,", ',')), (V{"b", "a"}));
  EXPECT_EQ(all(str::rsplit_terminator("a,,b,,", ',')), (V{"", "b", "", "a"}));
  // Splitting an empty text gives one empty piece, while the terminator form drops that piece and
  // gives none.
  EXPECT_EQ(all(str::split("", ',')), (V{""}));
  EXPECT_EQ(all(str::split_terminator("", ',')), (V{}));
  EXPECT_EQ(all(str::split("a--b----c", "--")), (V{"a", "b", "", "c"}));
  EXPECT_EQ(all(str::rsplit("a--b----c", "--")), (V{"c", "", "b", "a"}));
  EXPECT_EQ(all(str::split("a1b22c", [](char32_t c) { return c >= U'0' && c <= U'9'; })),
            (V{"a", "b", "", "c"}));
  const char32_t set[] = {U'\u00e9', U','};
  EXPECT_EQ(all(str::split("x\u00e9y,z", std::span<const char32_t>(set))), (V{"x", "y", "z"}));
  // The count limits the pieces, not the cuts, and the last piece keeps the rest unsplit. A count
  // of 0 gives nothing at all.
  EXPECT_EQ(all(str::splitn("a,b,c,d", 2, ',')), (V{"a", "b,c,d"}));
  EXPECT_EQ(all(str::splitn("a,b,c,d", 0, ',')), (V{}));
  EXPECT_EQ(all(str::splitn("a,b", 5, ',')), (V{"a", "b"}));
  EXPECT_EQ(all(str::rsplitn("a,b,c,d", 2, ',')), (V{"d", "a,b,c"}));
  EXPECT_EQ(all(str::rsplitn("a::b::c", 2, "::")), (V{"c", "a::b"}));
  auto once = str::split_once("k=v=w", '=');
  ASSERT_TRUE(once);
  EXPECT_EQ(once->first, "k");
  EXPECT_EQ(once->second, "v=w");
  auto ronce = str::rsplit_once("k=v=w", '=');
  EXPECT_EQ(ronce->first, "k=v");
  EXPECT_FALSE(str::split_once("kv", '='));
}

TEST(StrOps, SplitMatchesOracle) {
  std::mt19937_64 rng(9);
  for (int round = 0; round < 300; ++round) {
    std::string h = random_text(rng, rng() % 40, "ab,");
    std::string n = random_text(rng, 1 + rng() % 2, "ab,");
    V expect;
    usize start = 0;
    // Each piece runs from the end of the previous match to the start of this one. The rest is
    // added after the loop even when empty, so there is one more piece than matches: "a,b," on a
    // comma gives "a", "b" and "".
    for (usize p : oracle_fw(h, n)) {
      expect.push_back(h.substr(start, p - start));
      start = p + n.size();
    }
    expect.push_back(h.substr(start));
    EXPECT_EQ(all(str::split(Str(h), n)), expect) << h << " / " << n;
  }
}

// Both ends draw on the same remaining text, so b, the last piece between them, is handed out once
// and then both ends report the end.
TEST(StrOps, SplitBothEndsOfACharPattern) {
  auto s = str::split("a,b,c,d", ',');
  EXPECT_EQ(s.next(), Str("a"));
  EXPECT_EQ(s.next_back(), Str("d"));
  EXPECT_EQ(s.next_back(), Str("c"));
  EXPECT_EQ(s.next(), Str("b"));
  EXPECT_EQ(s.next(), std::nullopt);
  EXPECT_EQ(s.next_back(), std::nullopt);
}

TEST(StrOps, MatchesAndIndices) {
  EXPECT_EQ(all(str::matches("aaaa", "aa")), (V{"aa", "aa"}));
  EXPECT_EQ(all(str::rmatches("aaaaa", "aa")), (V{"aa", "aa"}));
  std::vector<usize> idx;
  for (auto [i, m] : str::match_indices("ababab", "abab")) idx.push_back(i);
  EXPECT_EQ(idx, (std::vector<usize>{0}));
  idx.clear();
  for (auto [i, m] : str::rmatch_indices("ababab", "abab")) idx.push_back(i);
  EXPECT_EQ(idx, (std::vector<usize>{2}));
  idx.clear();
  // Indices are byte offsets: the two-byte character starts at 1, b at 3, and the second
  // occurrence at 4.
  for (auto [i, m] : str::match_indices("a\u00e9b\u00e9", U'\u00e9')) idx.push_back(i);
  EXPECT_EQ(idx, (std::vector<usize>{1, 4}));
  // An empty pattern matches before and after the single character, so there are two empty matches
  // before the end.
  auto m = str::matches("x", "");
  EXPECT_EQ(m.next(), Str(""));
  EXPECT_EQ(m.next(), Str(""));
  EXPECT_EQ(m.next(), std::nullopt);
  EXPECT_EQ(m.next(), std::nullopt);
}

TEST(StrOps, PrefixSuffixTrim) {
  EXPECT_TRUE(str::starts_with("hello", "he"));
  EXPECT_TRUE(str::starts_with("hello", ""));
  EXPECT_FALSE(str::starts_with("he", "hello"));
  EXPECT_TRUE(str::starts_with("\u00e9t\u00e9", U'\u00e9'));
  EXPECT_TRUE(str::ends_with("hello", 'o'));
  EXPECT_TRUE(str::ends_with("hello", "llo"));
  EXPECT_FALSE(str::ends_with("", 'o'));
  EXPECT_EQ(str::strip_prefix("hello", "he"), Str("llo"));
  EXPECT_EQ(str::strip_prefix("hello", "lo"), std::nullopt);
  EXPECT_EQ(str::strip_suffix("hello", "lo"), Str("hel"));
  EXPECT_EQ(str::trim_matches("xxhixx", 'x'), Str("hi"));
  EXPECT_EQ(str::trim_matches("xxxx", 'x'), Str(""));
  EXPECT_EQ(str::trim_matches("abab1ab", "ab"), Str("1"));
  EXPECT_EQ(str::trim_start_matches("abab1ab", "ab"), Str("1ab"));
  EXPECT_EQ(str::trim_end_matches("abab1ab", "ab"), Str("abab1"));
  // Trimming removes whole copies of the pattern: one "aa" goes from the end, and the a left over
  // is too short to match.
  EXPECT_EQ(str::trim_end_matches("aaa", "aa"), Str("a"));
  EXPECT_EQ(str::trim_start_matches("123abc", [](char32_t c) { return c < U'a'; }), Str("abc"));
  // Trimming knows Unicode white space such as U+3000 and U+2029, and leaves the space between the
  // words alone.
  EXPECT_EQ(str::trim(" \t\u3000 hi there\u2029\n"), Str("hi there"));
  EXPECT_EQ(str::trim_start("  a "), Str("a "));
  EXPECT_EQ(str::trim_end("  a "), Str("  a"));
}

TEST(StrOps, LinesAndWords) {
  // A line ending is \n or \r\n and is not part of the line. A final ending adds no empty line,
  // and a \r without \n after it stays in the text.
  EXPECT_EQ(all(str::lines("a\nb\r\n\nc")), (V{"a", "b", "", "c"}));
  EXPECT_EQ(all(str::lines("a\n")), (V{"a"}));
  EXPECT_EQ(all(str::lines("a\r")), (V{"a\r"}));
  EXPECT_EQ(all(str::lines("")), (V{}));
  auto l = str::lines("x\r\ny\r\n");
  EXPECT_EQ(l.next_back(), Str("y"));
  EXPECT_EQ(l.next_back(), Str("x"));
  // The no-break space counts as white space, and runs of white space at the ends or between words
  // give no empty pieces.
  EXPECT_EQ(all(str::split_whitespace("  a b\u00a0\u00a0c  ")), (V{"a", "b", "c"}));
  EXPECT_EQ(all(str::split_whitespace("   ")), (V{}));
}

TEST(StrOps, DebugForms) {
  using tavo::test::render;
  EXPECT_EQ(render("{:?}"_f, SearchStep::match(1, 2)), "Match(1, 2)");
  EXPECT_EQ(render("{:?}"_f, SearchStep::done()), "Done");
  // The expected text spells out the searcher's internal fields, so renaming or reordering them
  // means changing these strings. The encoded needle is shown as its four-byte buffer: 44 is the
  // comma, and only the first utf8_size bytes count.
  EXPECT_EQ(render("{:?}"_f, str::split("a,b", ',')),
            "Split(SplitInternal { start: 0, end: 3, matcher: CharSearcher { haystack: \"a,b\", "
            "finger: 0, finger_back: 3, needle: ',', utf8_size: 1, utf8_encoded: [44, 0, 0, 0] }, "
            "allow_trailing_empty: true, finished: false })");
  EXPECT_EQ(render("{:?}"_f, StrSearcher("ab", "b")),
            "StrSearcher { haystack: \"ab\", needle: \"b\", searcher: TwoWay(TwoWaySearcher { "
            "crit_pos: 0, crit_pos_back: 1, period: 1, byteset: 17179869184, position: 0, end: 2, "
            "memory: "
            "0, memory_back: 1 }) }");
  EXPECT_EQ(render("{:?}"_f, str::split_terminator("", "")),
            "SplitTerminator(SplitInternal { start: 0, end: 0, matcher: StrSearcher { haystack: "
            "\"\", needle: \"\", searcher: Empty(EmptyNeedle { position: 0, end: 0, is_match_fw: "
            "true, is_match_bw: true, is_finished: false }) }, allow_trailing_empty: false, "
            "finished: false })");
  // Only the beginning is compared here, which fixes the nesting of the wrappers but not the
  // details inside.
  EXPECT_TRUE(render("{:?}"_f, str::lines("a")).starts_with("Lines(SplitTerminator("));
  EXPECT_TRUE(
      render("{:?}"_f, str::split_whitespace("a")).starts_with("SplitWhitespace { inner: Split("));
}

} // namespace
