// layer: core
// Text operations built on the searchers: find, rfind, contains, prefix and suffix tests,
// splitting, matches and trimming. A pattern is a character (char32_t, or an ASCII char), a
// substring (anything that views as text), a set of characters (std::span<const char32_t>) or a
// predicate on characters. Every result is a view into the original text; nothing allocates.
#pragma once

#include <tavo/str/iter.hpp>

namespace tavo::inline TAVO_ABI::str {

using pattern::Pattern;
using pattern::SearcherOf;

template <Pattern P>
std::optional<usize> find(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match();
  if (!m) return std::nullopt;
  return m->first;
}

template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<usize> rfind(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match_back();
  if (!m) return std::nullopt;
  return m->first;
}

template <Pattern P>
bool contains(Str s, const P& pat) {
  return pattern::into_searcher(s, pat).next_match().has_value();
}

template <Pattern P>
bool starts_with(Str s, const P& pat) {
  if constexpr (std::is_same_v<SearcherOf<P>, pattern::StrSearcher>) {
    std::string_view n{pat};
    return s.view().starts_with(n);
  } else {
    pattern::SearchStep st = pattern::into_searcher(s, pat).next();
    return st.is_match() && st.start() == 0;
  }
}

template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>>
bool ends_with(Str s, const P& pat) {
  if constexpr (std::is_same_v<SearcherOf<P>, pattern::StrSearcher>) {
    std::string_view n{pat};
    return s.view().ends_with(n);
  } else {
    pattern::SearchStep st = pattern::into_searcher(s, pat).next_back();
    return st.is_match() && st.end() == s.len();
  }
}

// The text after a leading match of `pat`, if it starts with one.
template <Pattern P>
std::optional<Str> strip_prefix(Str s, const P& pat) {
  pattern::SearchStep st = pattern::into_searcher(s, pat).next();
  if (st.is_match() && st.start() == 0) return s.slice_unchecked(st.end(), s.len());
  return std::nullopt;
}

template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<Str> strip_suffix(Str s,
                                                                                 const P& pat) {
  pattern::SearchStep st = pattern::into_searcher(s, pat).next_back();
  if (st.is_match() && st.end() == s.len()) return s.slice_unchecked(0, st.start());
  return std::nullopt;
}

// ---- splitting ----
template <Pattern P>
Split<SearcherOf<P>> split(Str s, const P& pat) {
  return Split<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true));
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplit<SearcherOf<P>> rsplit(Str s, const P& pat) {
  return RSplit<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true));
}
template <Pattern P>
SplitTerminator<SearcherOf<P>> split_terminator(Str s, const P& pat) {
  return SplitTerminator<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), false));
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplitTerminator<SearcherOf<P>>
rsplit_terminator(Str s, const P& pat) {
  return RSplitTerminator<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), false));
}
template <Pattern P>
SplitN<SearcherOf<P>> splitn(Str s, usize count, const P& pat) {
  return SplitN<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true), count);
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplitN<SearcherOf<P>> rsplitn(Str s, usize count,
                                                                                const P& pat) {
  return RSplitN<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true), count);
}

// The text before and after the first (or last) match.
template <Pattern P>
std::optional<std::pair<Str, Str>> split_once(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match();
  if (!m) return std::nullopt;
  return std::pair{s.slice_unchecked(0, m->first), s.slice_unchecked(m->second, s.len())};
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<std::pair<Str, Str>>
rsplit_once(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match_back();
  if (!m) return std::nullopt;
  return std::pair{s.slice_unchecked(0, m->first), s.slice_unchecked(m->second, s.len())};
}

inline Lines lines(Str s) {
  return Lines(s);
}
inline SplitWhitespace split_whitespace(Str s) {
  return SplitWhitespace(s);
}

// ---- matches ----
template <Pattern P>
Matches<SearcherOf<P>> matches(Str s, const P& pat) {
  return Matches<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RMatches<SearcherOf<P>> rmatches(Str s,
                                                                                  const P& pat) {
  return RMatches<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
template <Pattern P>
MatchIndices<SearcherOf<P>> match_indices(Str s, const P& pat) {
  return MatchIndices<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RMatchIndices<SearcherOf<P>>
rmatch_indices(Str s, const P& pat) {
  return RMatchIndices<SearcherOf<P>>(pattern::into_searcher(s, pat));
}

// ---- trimming ----
// Without the leading matches of `pat` (repeated, back to back).
template <Pattern P>
Str trim_start_matches(Str s, const P& pat) {
  usize i = s.len();
  if (auto r = pattern::into_searcher(s, pat).next_reject()) i = r->first;
  return s.slice_unchecked(i, s.len());
}
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> Str trim_end_matches(Str s, const P& pat) {
  usize j = 0;
  if (auto r = pattern::into_searcher(s, pat).next_reject_back()) j = r->second;
  return s.slice_unchecked(0, j);
}
// Both ends. A double-ended searcher does it in one pass; a substring trims the front first.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> Str trim_matches(Str s, const P& pat) {
  if constexpr (pattern::DoubleEndedSearcher<SearcherOf<P>>) {
    auto m = pattern::into_searcher(s, pat);
    usize i = 0, j = 0;
    if (auto r = m.next_reject()) {
      i = r->first;
      j = r->second;
    }
    if (auto r = m.next_reject_back()) j = r->second;
    return s.slice_unchecked(i, j);
  } else {
    return trim_end_matches(trim_start_matches(s, pat), pat);
  }
}

inline Str trim(Str s) {
  return trim_matches(s, IsWhitespace{});
}
inline Str trim_start(Str s) {
  return trim_start_matches(s, IsWhitespace{});
}
inline Str trim_end(Str s) {
  return trim_end_matches(s, IsWhitespace{});
}

} // namespace tavo::str
