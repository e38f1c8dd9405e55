// layer: core
/// \file
/// Text operations built on the searchers: find, rfind, contains, prefix and suffix tests,
/// splitting, matches and trimming. A pattern is a character (char32_t, or an ASCII char), a
/// substring (anything that views as text), a set of characters (std::span<const char32_t>) or a
/// predicate on characters. Every result is a view into the original text; nothing allocates.
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
#pragma once

#include <tavo/str/iter.hpp>

/// Operations on text (Str): search, split, trim, iterate, validate.
namespace tavo::inline TAVO_ABI::str {

using pattern::Pattern;
using pattern::SearcherOf;

/// The byte position of the first match of `pat` in `s`, or nullopt.
template <Pattern P>
std::optional<usize> find(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match();
  if (!m) return std::nullopt;
  return m->first;
}

/// The byte position of the last match of `pat` in `s`, or nullopt (patterns that search
/// backwards; every pattern kind above does).
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<usize> rfind(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match_back();
  if (!m) return std::nullopt;
  return m->first;
}

/// Whether `pat` matches somewhere in `s`.
template <Pattern P>
bool contains(Str s, const P& pat) {
  return pattern::into_searcher(s, pat).next_match().has_value();
}

/// Whether `s` starts with a match of `pat`.
template <Pattern P>
bool starts_with(Str s, const P& pat) {
  // A substring needs only a comparison of the leading bytes, which avoids setting up a Two-Way
  // search.
  if constexpr (std::is_same_v<SearcherOf<P>, pattern::StrSearcher>) {
    std::string_view n{pat};
    return s.view().starts_with(n);
  } else {
    // Steps cover the text in order from byte 0, so the first one settles the answer without
    // scanning further. The is_match test is needed because a Reject can start at 0 too, and Done
    // carries 0 as its start.
    pattern::SearchStep st = pattern::into_searcher(s, pat).next();
    return st.is_match() && st.start() == 0;
  }
}

/// Whether `s` ends with a match of `pat`.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>>
bool ends_with(Str s, const P& pat) {
  if constexpr (std::is_same_v<SearcherOf<P>, pattern::StrSearcher>) {
    std::string_view n{pat};
    return s.view().ends_with(n);
  } else {
    // The first step from the back must be a Match touching the end. On empty text Done has end 0,
    // equal to the length, so the position alone would not be enough.
    pattern::SearchStep st = pattern::into_searcher(s, pat).next_back();
    return st.is_match() && st.end() == s.len();
  }
}

/// The text after a leading match of `pat`, if it starts with one.
template <Pattern P>
std::optional<Str> strip_prefix(Str s, const P& pat) {
  // One step is taken, so one match is removed at most; trim_start_matches removes repeated ones.
  pattern::SearchStep st = pattern::into_searcher(s, pat).next();
  if (st.is_match() && st.start() == 0) return s.slice_unchecked(st.end(), s.len());
  return std::nullopt;
}

/// The text before a trailing match of `pat`, if it ends with one.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<Str> strip_suffix(Str s,
                                                                                 const P& pat) {
  pattern::SearchStep st = pattern::into_searcher(s, pat).next_back();
  if (st.is_match() && st.end() == s.len()) return s.slice_unchecked(0, st.start());
  return std::nullopt;
}

// ---- splitting ----
/// The pieces of `s` between the matches of `pat`, front to back: "a,b,,c" split at ',' gives
/// "a", "b", "", "c"; an empty text gives one empty piece. A view into `s`, as every piece is.
template <Pattern P>
Split<SearcherOf<P>> split(Str s, const P& pat) {
  // The iterator searches as it is advanced and holds views of the text and of a substring or
  // character-set pattern, so both must outlive it. With true, "a,b," split at ',' gives "a", "b"
  // and "".
  return Split<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true));
}
/// The pieces of split(), back to front.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplit<SearcherOf<P>> rsplit(Str s, const P& pat) {
  return RSplit<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true));
}
/// As split(), except that a trailing empty piece is skipped: "a,b," gives "a", "b" (so a text of
/// terminated lines gives one piece per line).
template <Pattern P>
SplitTerminator<SearcherOf<P>> split_terminator(Str s, const P& pat) {
  // With false, get_end drops the last piece when start has reached end, so "a,b," gives "a" and
  // "b".
  return SplitTerminator<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), false));
}
/// The pieces of split_terminator(), back to front.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplitTerminator<SearcherOf<P>>
rsplit_terminator(Str s, const P& pat) {
  return RSplitTerminator<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), false));
}
/// At most `count` pieces, front to back: the last is the rest of the text, matches and all.
template <Pattern P>
SplitN<SearcherOf<P>> splitn(Str s, usize count, const P& pat) {
  // A count of 0 yields nothing and 1 yields the whole text unsearched. With 2, "a,b,c" gives "a",
  // then "b,c".
  return SplitN<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true), count);
}
/// At most `count` pieces, back to front: the last is the start of the text.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RSplitN<SearcherOf<P>> rsplitn(Str s, usize count,
                                                                                const P& pat) {
  // Pieces are cut from the back and the remainder is the front: with 2, "a,b,c" gives "c", then
  // "a,b".
  return RSplitN<SearcherOf<P>>(SplitInternal(pattern::into_searcher(s, pat), true), count);
}

/// The text before and after the first match, or nullopt when there is none.
template <Pattern P>
std::optional<std::pair<Str, Str>> split_once(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match();
  if (!m) return std::nullopt;
  // The match itself is in neither half: "k=v=w" at '=' gives "k" and "v=w", while rsplit_once
  // gives "k=v" and "w".
  return std::pair{s.slice_unchecked(0, m->first), s.slice_unchecked(m->second, s.len())};
}
/// The text before and after the last match, or nullopt when there is none.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> std::optional<std::pair<Str, Str>>
rsplit_once(Str s, const P& pat) {
  auto m = pattern::into_searcher(s, pat).next_match_back();
  if (!m) return std::nullopt;
  return std::pair{s.slice_unchecked(0, m->first), s.slice_unchecked(m->second, s.len())};
}

/// The lines of `s`, split at "\n" with a "\r" before it removed; a final line terminator adds no
/// empty line ("a\nb\n" gives "a", "b"; "a\n\nb" gives "a", "", "b").
inline Lines lines(Str s) {
  return Lines(s);
}
/// The pieces of `s` between runs of Unicode whitespace, none empty.
inline SplitWhitespace split_whitespace(Str s) {
  return SplitWhitespace(s);
}

// ---- matches ----
/// The matches of `pat` in `s` (each the matched text), front to back, not overlapping.
template <Pattern P>
Matches<SearcherOf<P>> matches(Str s, const P& pat) {
  return Matches<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
/// The matches of `pat`, back to front.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RMatches<SearcherOf<P>> rmatches(Str s,
                                                                                  const P& pat) {
  return RMatches<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
/// The matches of `pat` with their byte positions, as (position, text) pairs, front to back.
template <Pattern P>
MatchIndices<SearcherOf<P>> match_indices(Str s, const P& pat) {
  return MatchIndices<SearcherOf<P>>(pattern::into_searcher(s, pat));
}
/// The matches of `pat` with their byte positions, back to front.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> RMatchIndices<SearcherOf<P>>
rmatch_indices(Str s, const P& pat) {
  return RMatchIndices<SearcherOf<P>>(pattern::into_searcher(s, pat));
}

// ---- trimming ----
/// `s` without its leading matches of `pat` (repeated, back to back).
template <Pattern P>
Str trim_start_matches(Str s, const P& pat) {
  // This default stands when no step is a Reject: the matches cover the whole text and the result
  // is empty.
  usize i = s.len();
  if (auto r = pattern::into_searcher(s, pat).next_reject()) i = r->first;
  return s.slice_unchecked(i, s.len());
}
/// `s` without its trailing matches of `pat` (repeated, back to back).
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> Str trim_end_matches(Str s, const P& pat) {
  // With no Reject from the back everything matched, and 0 leaves an empty view.
  usize j = 0;
  if (auto r = pattern::into_searcher(s, pat).next_reject_back()) j = r->second;
  return s.slice_unchecked(0, j);
}
/// `s` without the matches of `pat` at both ends.
template <Pattern P>
requires pattern::ReverseSearcher<SearcherOf<P>> Str trim_matches(Str s, const P& pat) {
  // A double-ended searcher does it in one pass; a substring trims the front first.
  if constexpr (pattern::DoubleEndedSearcher<SearcherOf<P>>) {
    auto m = pattern::into_searcher(s, pat);
    usize i = 0, j = 0;
    if (auto r = m.next_reject()) {
      i = r->first;
      // The back search sees only what the front search left. In " a " trimmed of whitespace, the
      // front consumes the 'a' as Reject 1..2, the back then finds no Reject, and this value keeps
      // the end at 2.
      j = r->second;
    }
    if (auto r = m.next_reject_back()) j = r->second;
    return s.slice_unchecked(i, j);
  } else {
    // Searching the shortened text again keeps overlapping matches from claiming the same bytes
    // twice. The order shows in the result: "ababa" trimmed of "aba" gives "ba", where trimming
    // the end first would give "ab".
    return trim_end_matches(trim_start_matches(s, pat), pat);
  }
}

/// `s` without leading and trailing Unicode whitespace.
inline Str trim(Str s) {
  return trim_matches(s, IsWhitespace{});
}
/// `s` without leading Unicode whitespace.
inline Str trim_start(Str s) {
  return trim_start_matches(s, IsWhitespace{});
}
/// `s` without trailing Unicode whitespace.
inline Str trim_end(Str s) {
  return trim_end_matches(s, IsWhitespace{});
}

} // namespace tavo::str
