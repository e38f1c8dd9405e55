// layer: core
/// \file
/// Iterators over pieces of text found with a searcher: the pieces between matches (Split and its
/// reverse, counted and terminator forms), the matches themselves, lines and whitespace-separated
/// words. Each has `next()` returning std::optional of its item, and begin()/end() for range-for.
/// Their Debug forms name them and show the searcher inside.
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
#pragma once

#include <optional>
#include <utility>

#include <tavo/chars.hpp>
#include <tavo/iter.hpp>
#include <tavo/str/pattern.hpp>

namespace tavo::inline TAVO_ABI::str {

// ---- splitting ----
/// The state every split iterator shares: the part [start, end) of the text not yet yielded, the
/// searcher, and whether an empty final piece is yielded. Debug shows all five fields.
template <pattern::Searcher S>
class SplitInternal {
 public:
  /// Splits the searcher's text; `allow_trailing_empty` false drops an empty final piece.
  SplitInternal(S matcher, bool allow_trailing_empty)
      : start(0), end(matcher.haystack().len()), matcher(std::move(matcher)),
        allow_trailing_empty(allow_trailing_empty), finished(false) {}

  /// The rest of the text as the final piece (unless it is an empty one that is not allowed), once.
  std::optional<Str> get_end() {
    if (!finished && (allow_trailing_empty || end > start)) {
      finished = true;
      return hay().slice_unchecked(start, end);
    }
    return std::nullopt;
  }
  /// The next piece from the front, or nullopt.
  std::optional<Str> next() {
    if (finished) return std::nullopt;
    if (auto m = matcher.next_match()) {
      Str piece = hay().slice_unchecked(start, m->first);
      start = m->second;
      return piece;
    }
    return get_end();
  }
  /// The next piece from the back, or nullopt.
  std::optional<Str> next_back() requires pattern::ReverseSearcher<S> {
    if (finished) return std::nullopt;
    if (!allow_trailing_empty) {
      // A terminator at the very end ends the last piece rather than starting an empty one.
      allow_trailing_empty = true;
      if (auto piece = next_back(); piece && !piece->is_empty()) return piece;
      if (finished) return std::nullopt;
    }
    if (auto m = matcher.next_match_back()) {
      Str piece = hay().slice_unchecked(m->second, end);
      end = m->first;
      return piece;
    }
    finished = true;
    return hay().slice_unchecked(start, end);
  }
  /// The rest of the text not yet yielded, without searching; nullopt once finished.
  std::optional<Str> remainder() const {
    if (finished) return std::nullopt;
    return hay().slice_unchecked(start, end);
  }

  /// Debug. It shows `SplitInternal { start: .., end: .., matcher: .., allow_trailing_empty: ..,
  /// finished: .. }`.
  friend fmt::Result fmt_debug(const SplitInternal& s, fmt::Formatter& f) {
    return f.debug_struct("SplitInternal")
        .field("start", s.start)
        .field("end", s.end)
        .field("matcher", s.matcher)
        .field("allow_trailing_empty", s.allow_trailing_empty)
        .field("finished", s.finished)
        .finish();
  }

  /// Where the text not yet yielded starts.
  usize start;
  /// Where the text not yet yielded ends.
  usize end;
  /// The searcher.
  S matcher;
  /// Whether an empty final piece is yielded.
  bool allow_trailing_empty;
  /// Whether the final piece has been yielded.
  bool finished;

 private:
  Str hay() const { return matcher.haystack(); }
};

/// A split iterator over SplitInternal: its pieces from the front, or from the back when
/// Reverse; D names the iterator (its Debug name is D::NAME).
template <class D, pattern::Searcher S, bool Reverse>
class SplitIter : public iter::NextRange<D, Str> {
 public:
  /// Iterates over `inner`'s pieces.
  explicit SplitIter(SplitInternal<S> inner) : inner_(std::move(inner)) {}
  /// The next piece, or nullopt.
  std::optional<Str> next() {
    if constexpr (Reverse)
      return inner_.next_back();
    else
      return inner_.next();
  }
  /// The next piece from the other end, or nullopt (for searchers that search both ways alike).
  std::optional<Str> next_back() requires pattern::DoubleEndedSearcher<S> {
    if constexpr (Reverse)
      return inner_.next();
    else
      return inner_.next_back();
  }
  /// The rest of the text not yet yielded, or nullopt once finished.
  std::optional<Str> remainder() const { return inner_.remainder(); }
  /// Debug. It shows `<name>(SplitInternal { .. })`.
  friend fmt::Result fmt_debug(const D& s, fmt::Formatter& f) {
    return f.debug_tuple(D::NAME).field(s.inner_).finish();
  }

 private:
  SplitInternal<S> inner_;
};

/// The pieces between matches, then the rest (str::split()).
template <pattern::Searcher S>
class Split : public SplitIter<Split<S>, S, false> {
 public:
  using SplitIter<Split<S>, S, false>::SplitIter;
  /// The name Debug shows.
  static constexpr Str NAME = "Split";
};
/// The pieces of Split from the back (str::rsplit(); needs a reverse searcher).
template <pattern::Searcher S>
class RSplit : public SplitIter<RSplit<S>, S, true> {
 public:
  using SplitIter<RSplit<S>, S, true>::SplitIter;
  /// The name Debug shows.
  static constexpr Str NAME = "RSplit";
};
/// Like Split, without an empty final piece (str::split_terminator()).
template <pattern::Searcher S>
class SplitTerminator : public SplitIter<SplitTerminator<S>, S, false> {
 public:
  using SplitIter<SplitTerminator<S>, S, false>::SplitIter;
  /// The name Debug shows.
  static constexpr Str NAME = "SplitTerminator";
};
/// The pieces of SplitTerminator from the back (str::rsplit_terminator()).
template <pattern::Searcher S>
class RSplitTerminator : public SplitIter<RSplitTerminator<S>, S, true> {
 public:
  using SplitIter<RSplitTerminator<S>, S, true>::SplitIter;
  /// The name Debug shows.
  static constexpr Str NAME = "RSplitTerminator";
};

/// The state of the counted splits: a split and the number of pieces still allowed.
template <pattern::Searcher S, bool Reverse>
class SplitNInternal {
 public:
  /// At most `count` pieces of `iter`.
  SplitNInternal(SplitInternal<S> iter, usize count) : iter(std::move(iter)), count(count) {}
  /// The next piece (the last one is the rest of the text), or nullopt.
  std::optional<Str> next() {
    if (count == 0) return std::nullopt;
    if (count == 1) {
      count = 0;
      return iter.get_end();
    }
    count -= 1;
    if constexpr (Reverse)
      return iter.next_back();
    else
      return iter.next();
  }
  /// Debug. It shows `SplitNInternal { iter: .., count: .. }`.
  friend fmt::Result fmt_debug(const SplitNInternal& s, fmt::Formatter& f) {
    return f.debug_struct("SplitNInternal").field("iter", s.iter).field("count", s.count).finish();
  }
  /// The split.
  SplitInternal<S> iter;
  /// The pieces still allowed.
  usize count;
};

/// At most `count` pieces from the front; the last is the rest of the text (str::splitn()).
template <pattern::Searcher S>
class SplitN : public iter::NextRange<SplitN<S>, Str> {
 public:
  /// At most `count` pieces of `iter`.
  SplitN(SplitInternal<S> iter, usize count) : inner_(std::move(iter), count) {}
  /// The next piece, or nullopt.
  std::optional<Str> next() { return inner_.next(); }
  /// Debug. It shows `SplitN(SplitNInternal { .. })`.
  friend fmt::Result fmt_debug(const SplitN& s, fmt::Formatter& f) {
    return f.debug_tuple("SplitN").field(s.inner_).finish();
  }

 private:
  SplitNInternal<S, false> inner_;
};

/// At most `count` pieces from the back; the last is the start of the text (str::rsplitn()).
template <pattern::ReverseSearcher S>
class RSplitN : public iter::NextRange<RSplitN<S>, Str> {
 public:
  /// At most `count` pieces of `iter`, from the back.
  RSplitN(SplitInternal<S> iter, usize count) : inner_(std::move(iter), count) {}
  /// The next piece, or nullopt.
  std::optional<Str> next() { return inner_.next(); }
  /// Debug. It shows `RSplitN(SplitNInternal { .. })`.
  friend fmt::Result fmt_debug(const RSplitN& s, fmt::Formatter& f) {
    return f.debug_tuple("RSplitN").field(s.inner_).finish();
  }

 private:
  SplitNInternal<S, true> inner_;
};

// ---- matches ----
/// The state of the match iterators: the searcher.
template <pattern::Searcher S>
struct MatchesInternal {
  /// The searcher.
  S searcher;
  /// Debug. It shows `MatchesInternal(<searcher>)`.
  friend fmt::Result fmt_debug(const MatchesInternal& m, fmt::Formatter& f) {
    return f.debug_tuple("MatchesInternal").field(m.searcher).finish();
  }
};

/// A match as its byte position and its text.
using MatchIndex = std::pair<usize, Str>;

/// A match iterator: the matches from the front, or from the back when Reverse, as their text
/// or (WithIndex) as position and text; D names the iterator (its Debug name is D::NAME).
template <class D, pattern::Searcher S, bool Reverse, bool WithIndex>
class MatchIter : public iter::NextRange<D, std::conditional_t<WithIndex, MatchIndex, Str>> {
 public:
  /// Each item: the match's text, or its position and text.
  using Item = std::conditional_t<WithIndex, MatchIndex, Str>;
  /// Iterates over the matches `searcher` finds.
  explicit MatchIter(S searcher) : inner_{std::move(searcher)} {}
  /// The next match, or nullopt.
  std::optional<Item> next() {
    if constexpr (Reverse)
      return make(inner_.searcher.next_match_back());
    else
      return make(inner_.searcher.next_match());
  }
  /// The next match from the other end, or nullopt (for searchers that search both ways alike).
  std::optional<Item> next_back() requires pattern::DoubleEndedSearcher<S> {
    if constexpr (Reverse)
      return make(inner_.searcher.next_match());
    else
      return make(inner_.searcher.next_match_back());
  }
  /// Debug. It shows `<name>(MatchesInternal(..))`.
  friend fmt::Result fmt_debug(const D& s, fmt::Formatter& f) {
    return f.debug_tuple(D::NAME).field(s.inner_).finish();
  }

 private:
  std::optional<Item> make(std::optional<pattern::Range> m) {
    if (!m) return std::nullopt;
    Str text = inner_.searcher.haystack().slice_unchecked(m->first, m->second);
    if constexpr (WithIndex)
      return MatchIndex{m->first, text};
    else
      return text;
  }
  MatchesInternal<S> inner_;
};

/// The matches from the front (str::matches()).
template <pattern::Searcher S>
class Matches : public MatchIter<Matches<S>, S, false, false> {
 public:
  using MatchIter<Matches<S>, S, false, false>::MatchIter;
  /// The name Debug shows.
  static constexpr Str NAME = "Matches";
};
/// The matches from the back (str::rmatches()).
template <pattern::Searcher S>
class RMatches : public MatchIter<RMatches<S>, S, true, false> {
 public:
  using MatchIter<RMatches<S>, S, true, false>::MatchIter;
  /// The name Debug shows.
  static constexpr Str NAME = "RMatches";
};
/// The matches with their positions, from the front (str::match_indices()).
template <pattern::Searcher S>
class MatchIndices : public MatchIter<MatchIndices<S>, S, false, true> {
 public:
  using MatchIter<MatchIndices<S>, S, false, true>::MatchIter;
  /// The name Debug shows.
  static constexpr Str NAME = "MatchIndices";
};
/// The matches with their positions, from the back (str::rmatch_indices()).
template <pattern::Searcher S>
class RMatchIndices : public MatchIter<RMatchIndices<S>, S, true, true> {
 public:
  using MatchIter<RMatchIndices<S>, S, true, true>::MatchIter;
  /// The name Debug shows.
  static constexpr Str NAME = "RMatchIndices";
};

// ---- lines and words ----
/// The lines of a text (str::lines()): ended by "\n" or "\r\n"; the final line may lack its
/// ending, and no empty line follows a final ending. A "\r" is removed only before a "\n".
class Lines : public iter::NextRange<Lines, Str> {
 public:
  /// The lines of `s`.
  explicit Lines(Str s)
      : hay_(s),
        inner_(SplitInternal<pattern::CharSearcher>(pattern::CharSearcher(s, U'\n'), false)) {}
  /// The next line, or nullopt.
  std::optional<Str> next() { return strip(inner_.next()); }
  /// The last line not yet yielded, or nullopt.
  std::optional<Str> next_back() { return strip(inner_.next_back()); }
  /// Debug. It shows `Lines(SplitTerminator(..))`.
  friend fmt::Result fmt_debug(const Lines& l, fmt::Formatter& f) {
    return f.debug_tuple("Lines").field(l.inner_).finish();
  }

 private:
  // A "\r" belongs to the ending only before a "\n", i.e. when the line stops short of the end.
  std::optional<Str> strip(std::optional<Str> line) const {
    if (line && line->len() > 0 && line->byte(line->len() - 1) == '\r' && line->end() < hay_.end())
      return line->slice_unchecked(0, line->len() - 1);
    return line;
  }
  Str hay_;
  SplitTerminator<pattern::CharSearcher> inner_;
};

/// The predicate of Unicode whitespace (chars::is_whitespace), a pattern.
struct IsWhitespace {
  /// Whether `c` is whitespace.
  bool operator()(char32_t c) const noexcept { return chars::is_whitespace(c); }
};

/// The non-empty pieces between runs of Unicode whitespace (str::split_whitespace()).
class SplitWhitespace : public iter::NextRange<SplitWhitespace, Str> {
 public:
  /// The searcher it splits with.
  using Searcher = pattern::CharPredicateSearcher<IsWhitespace>;
  /// The words of `s`.
  explicit SplitWhitespace(Str s)
      : inner_(SplitInternal<Searcher>(Searcher(s, IsWhitespace{}), true)) {}
  /// The next word, or nullopt.
  std::optional<Str> next() {
    while (auto p = inner_.next())
      if (!p->is_empty()) return p;
    return std::nullopt;
  }
  /// The last word not yet yielded, or nullopt.
  std::optional<Str> next_back() {
    while (auto p = inner_.next_back())
      if (!p->is_empty()) return p;
    return std::nullopt;
  }
  /// Debug. It shows `SplitWhitespace { inner: Split(..) }`.
  friend fmt::Result fmt_debug(const SplitWhitespace& s, fmt::Formatter& f) {
    return f.debug_struct("SplitWhitespace").field("inner", s.inner_).finish();
  }

 private:
  Split<Searcher> inner_;
};

} // namespace tavo::str
