// layer: core
// Iterators over pieces of text found with a searcher: the pieces between matches (Split and its
// reverse, counted and terminator forms), the matches themselves, lines and whitespace-separated
// words. Each has `next()` returning std::optional of its item, and begin()/end() for range-for.
// Their Debug forms name them and show the searcher inside.
#pragma once

#include <optional>
#include <utility>

#include <tavo/chars.hpp>
#include <tavo/iter.hpp>
#include <tavo/str/pattern.hpp>

namespace tavo::inline TAVO_ABI::str {

// ---- splitting ----
template <pattern::Searcher S>
class SplitInternal {
 public:
  SplitInternal(S matcher, bool allow_trailing_empty)
      : start(0), end(matcher.haystack().len()), matcher(std::move(matcher)),
        allow_trailing_empty(allow_trailing_empty), finished(false) {}

  std::optional<Str> get_end() {
    if (!finished && (allow_trailing_empty || end > start)) {
      finished = true;
      return hay().slice_unchecked(start, end);
    }
    return std::nullopt;
  }
  std::optional<Str> next() {
    if (finished) return std::nullopt;
    if (auto m = matcher.next_match()) {
      Str piece = hay().slice_unchecked(start, m->first);
      start = m->second;
      return piece;
    }
    return get_end();
  }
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
  // The rest of the text not yet yielded, without searching.
  std::optional<Str> remainder() const {
    if (finished) return std::nullopt;
    return hay().slice_unchecked(start, end);
  }

  friend fmt::Result fmt_debug(const SplitInternal& s, fmt::Formatter& f) {
    return f.debug_struct("SplitInternal")
        .field("start", s.start)
        .field("end", s.end)
        .field("matcher", s.matcher)
        .field("allow_trailing_empty", s.allow_trailing_empty)
        .field("finished", s.finished)
        .finish();
  }

  usize start;
  usize end;
  S matcher;
  bool allow_trailing_empty;
  bool finished;

 private:
  Str hay() const { return matcher.haystack(); }
};

// A split iterator over SplitInternal: its pieces from the front, or from the back when
// Reverse; D names the iterator (its Debug name is D::NAME).
template <class D, pattern::Searcher S, bool Reverse>
class SplitIter : public iter::NextRange<D, Str> {
 public:
  explicit SplitIter(SplitInternal<S> inner) : inner_(std::move(inner)) {}
  std::optional<Str> next() {
    if constexpr (Reverse)
      return inner_.next_back();
    else
      return inner_.next();
  }
  std::optional<Str> next_back() requires pattern::DoubleEndedSearcher<S> {
    if constexpr (Reverse)
      return inner_.next();
    else
      return inner_.next_back();
  }
  std::optional<Str> remainder() const { return inner_.remainder(); }
  friend fmt::Result fmt_debug(const D& s, fmt::Formatter& f) {
    return f.debug_tuple(D::NAME).field(s.inner_).finish();
  }

 private:
  SplitInternal<S> inner_;
};

// The pieces between matches, then the rest.
template <pattern::Searcher S>
class Split : public SplitIter<Split<S>, S, false> {
 public:
  using SplitIter<Split<S>, S, false>::SplitIter;
  static constexpr Str NAME = "Split";
};
// The same from the back (needs a reverse searcher).
template <pattern::Searcher S>
class RSplit : public SplitIter<RSplit<S>, S, true> {
 public:
  using SplitIter<RSplit<S>, S, true>::SplitIter;
  static constexpr Str NAME = "RSplit";
};
// Like Split, without an empty final piece.
template <pattern::Searcher S>
class SplitTerminator : public SplitIter<SplitTerminator<S>, S, false> {
 public:
  using SplitIter<SplitTerminator<S>, S, false>::SplitIter;
  static constexpr Str NAME = "SplitTerminator";
};
template <pattern::Searcher S>
class RSplitTerminator : public SplitIter<RSplitTerminator<S>, S, true> {
 public:
  using SplitIter<RSplitTerminator<S>, S, true>::SplitIter;
  static constexpr Str NAME = "RSplitTerminator";
};

template <pattern::Searcher S, bool Reverse>
class SplitNInternal {
 public:
  SplitNInternal(SplitInternal<S> iter, usize count) : iter(std::move(iter)), count(count) {}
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
  friend fmt::Result fmt_debug(const SplitNInternal& s, fmt::Formatter& f) {
    return f.debug_struct("SplitNInternal").field("iter", s.iter).field("count", s.count).finish();
  }
  SplitInternal<S> iter;
  usize count;
};

// At most `count` pieces; the last is the rest of the text.
template <pattern::Searcher S>
class SplitN : public iter::NextRange<SplitN<S>, Str> {
 public:
  SplitN(SplitInternal<S> iter, usize count) : inner_(std::move(iter), count) {}
  std::optional<Str> next() { return inner_.next(); }
  friend fmt::Result fmt_debug(const SplitN& s, fmt::Formatter& f) {
    return f.debug_tuple("SplitN").field(s.inner_).finish();
  }

 private:
  SplitNInternal<S, false> inner_;
};

template <pattern::ReverseSearcher S>
class RSplitN : public iter::NextRange<RSplitN<S>, Str> {
 public:
  RSplitN(SplitInternal<S> iter, usize count) : inner_(std::move(iter), count) {}
  std::optional<Str> next() { return inner_.next(); }
  friend fmt::Result fmt_debug(const RSplitN& s, fmt::Formatter& f) {
    return f.debug_tuple("RSplitN").field(s.inner_).finish();
  }

 private:
  SplitNInternal<S, true> inner_;
};

// ---- matches ----
template <pattern::Searcher S>
struct MatchesInternal {
  S searcher;
  friend fmt::Result fmt_debug(const MatchesInternal& m, fmt::Formatter& f) {
    return f.debug_tuple("MatchesInternal").field(m.searcher).finish();
  }
};

// A match as its position and its text.
using MatchIndex = std::pair<usize, Str>;

// A match iterator: the matches from the front, or from the back when Reverse, as their text
// or (WithIndex) as position and text; D names the iterator (its Debug name is D::NAME).
template <class D, pattern::Searcher S, bool Reverse, bool WithIndex>
class MatchIter : public iter::NextRange<D, std::conditional_t<WithIndex, MatchIndex, Str>> {
 public:
  using Item = std::conditional_t<WithIndex, MatchIndex, Str>;
  explicit MatchIter(S searcher) : inner_{std::move(searcher)} {}
  std::optional<Item> next() {
    if constexpr (Reverse)
      return make(inner_.searcher.next_match_back());
    else
      return make(inner_.searcher.next_match());
  }
  std::optional<Item> next_back() requires pattern::DoubleEndedSearcher<S> {
    if constexpr (Reverse)
      return make(inner_.searcher.next_match());
    else
      return make(inner_.searcher.next_match_back());
  }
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

template <pattern::Searcher S>
class Matches : public MatchIter<Matches<S>, S, false, false> {
 public:
  using MatchIter<Matches<S>, S, false, false>::MatchIter;
  static constexpr Str NAME = "Matches";
};
template <pattern::Searcher S>
class RMatches : public MatchIter<RMatches<S>, S, true, false> {
 public:
  using MatchIter<RMatches<S>, S, true, false>::MatchIter;
  static constexpr Str NAME = "RMatches";
};
template <pattern::Searcher S>
class MatchIndices : public MatchIter<MatchIndices<S>, S, false, true> {
 public:
  using MatchIter<MatchIndices<S>, S, false, true>::MatchIter;
  static constexpr Str NAME = "MatchIndices";
};
template <pattern::Searcher S>
class RMatchIndices : public MatchIter<RMatchIndices<S>, S, true, true> {
 public:
  using MatchIter<RMatchIndices<S>, S, true, true>::MatchIter;
  static constexpr Str NAME = "RMatchIndices";
};

// ---- lines and words ----
// Lines ended by "\n" or "\r\n"; the final line may lack its ending, and no empty line follows a
// final ending.
class Lines : public iter::NextRange<Lines, Str> {
 public:
  explicit Lines(Str s)
      : hay_(s),
        inner_(SplitInternal<pattern::CharSearcher>(pattern::CharSearcher(s, U'\n'), false)) {}
  std::optional<Str> next() { return strip(inner_.next()); }
  std::optional<Str> next_back() { return strip(inner_.next_back()); }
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

struct IsWhitespace {
  bool operator()(char32_t c) const noexcept { return chars::is_whitespace(c); }
};

// The non-empty pieces between runs of whitespace.
class SplitWhitespace : public iter::NextRange<SplitWhitespace, Str> {
 public:
  using Searcher = pattern::CharPredicateSearcher<IsWhitespace>;
  explicit SplitWhitespace(Str s)
      : inner_(SplitInternal<Searcher>(Searcher(s, IsWhitespace{}), true)) {}
  std::optional<Str> next() {
    while (auto p = inner_.next())
      if (!p->is_empty()) return p;
    return std::nullopt;
  }
  std::optional<Str> next_back() {
    while (auto p = inner_.next_back())
      if (!p->is_empty()) return p;
    return std::nullopt;
  }
  friend fmt::Result fmt_debug(const SplitWhitespace& s, fmt::Formatter& f) {
    return f.debug_struct("SplitWhitespace").field("inner", s.inner_).finish();
  }

 private:
  Split<Searcher> inner_;
};

} // namespace tavo::str
