// layer: core
// Searchers over text behind one protocol: a searcher covers its haystack with consecutive steps
// (Match or Reject byte ranges, then Done), from the front with `next` and, where supported, from
// the back with `next_back`. Characters are found through a byte search for the last byte of
// their encoding, substrings with the Two-Way algorithm, sets and predicates a character at a
// time. All searchers are fixed-size values; nothing allocates.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tavo/fmt.hpp>
#include <tavo/str.hpp>

namespace tavo::inline TAVO_ABI::str::pattern {

class SearchStep {
 public:
  enum class Kind : std::uint8_t { Match, Reject, Done };
  static constexpr SearchStep match(usize a, usize b) noexcept { return {Kind::Match, a, b}; }
  static constexpr SearchStep reject(usize a, usize b) noexcept { return {Kind::Reject, a, b}; }
  static constexpr SearchStep done() noexcept { return {Kind::Done, 0, 0}; }

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr bool is_match() const noexcept { return kind_ == Kind::Match; }
  constexpr bool is_reject() const noexcept { return kind_ == Kind::Reject; }
  constexpr bool is_done() const noexcept { return kind_ == Kind::Done; }
  // The byte range of a Match or Reject.
  constexpr usize start() const noexcept { return start_; }
  constexpr usize end() const noexcept { return end_; }

  friend constexpr bool operator==(const SearchStep&, const SearchStep&) = default;
  friend TAVO_API fmt::Result fmt_debug(const SearchStep& s, fmt::Formatter& f);

 private:
  constexpr SearchStep(Kind k, usize a, usize b) noexcept : kind_(k), start_(a), end_(b) {}
  Kind kind_;
  usize start_;
  usize end_;
};

// A match or reject: its byte range.
using Range = std::pair<usize, usize>;

// A type that steps through its haystack. Reverse searchers also step from the back; a
// double-ended searcher gives the same matches from both ends, so they may be mixed.
template <class S>
concept Searcher = requires(S& s) {
  { s.haystack() } -> std::same_as<Str>;
  { s.next() } -> std::same_as<SearchStep>;
  { s.next_match() } -> std::same_as<std::optional<Range>>;
  { s.next_reject() } -> std::same_as<std::optional<Range>>;
};
template <class S>
concept ReverseSearcher = Searcher<S> && requires(S& s) {
  { s.next_back() } -> std::same_as<SearchStep>;
  { s.next_match_back() } -> std::same_as<std::optional<Range>>;
  { s.next_reject_back() } -> std::same_as<std::optional<Range>>;
};
template <class S>
concept DoubleEndedSearcher = ReverseSearcher<S> && S::double_ended;

// The protocol's derived operations, shared by every searcher.
template <class D>
class SearcherBase {
 public:
  std::optional<Range> next_match() {
    for (;;) {
      SearchStep s = self().next();
      if (s.is_match()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  std::optional<Range> next_reject() {
    for (;;) {
      SearchStep s = self().next();
      if (s.is_reject()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  std::optional<Range> next_match_back() {
    for (;;) {
      SearchStep s = self().next_back();
      if (s.is_match()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  std::optional<Range> next_reject_back() {
    for (;;) {
      SearchStep s = self().next_back();
      if (s.is_reject()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }

 private:
  D& self() { return static_cast<D&>(*this); }
};

// ---- one character ----
class TAVO_API CharSearcher : public SearcherBase<CharSearcher> {
 public:
  static constexpr bool double_ended = true;
  CharSearcher(Str haystack, char32_t needle) noexcept;

  Str haystack() const noexcept { return haystack_; }
  SearchStep next() noexcept;
  SearchStep next_back() noexcept;
  std::optional<Range> next_match() noexcept;
  std::optional<Range> next_match_back() noexcept;
  using SearcherBase::next_reject;
  using SearcherBase::next_reject_back;

  friend TAVO_API fmt::Result fmt_debug(const CharSearcher& s, fmt::Formatter& f);

 private:
  Str haystack_;
  usize finger_;      // forward cursor
  usize finger_back_; // reverse cursor
  char32_t needle_;
  usize utf8_size_;
  std::uint8_t utf8_encoded_[4];
};

// ---- a substring: Two-Way ----
struct TAVO_API EmptyNeedle {
  usize position;
  usize end;
  bool is_match_fw;
  bool is_match_bw;
  // Set at Done, so that a searcher asked again keeps answering Done.
  bool is_finished;
};

struct TAVO_API TwoWaySearcher {
  usize crit_pos;      // critical position of the forward factorisation
  usize crit_pos_back; // the same for the reverse search
  usize period;
  std::uint64_t byteset; // bit (b & 63) set for each byte b of the needle (or its period)
  usize position;        // forward cursor
  usize end;             // reverse cursor
  usize memory;          // prefix of the needle known to match; usize max: long period
  usize memory_back;

  static TwoWaySearcher make(const std::uint8_t* needle, usize needle_len, usize end) noexcept;
  bool byteset_contains(std::uint8_t b) const noexcept { return (byteset >> (b & 63)) & 1; }
  // The next match from `position` (or from `end`, backwards). With `report_rejects` a shift
  // returns a Reject step for the skipped range instead of continuing.
  SearchStep next(const std::uint8_t* hay, usize hay_len, const std::uint8_t* needle,
                  usize needle_len, bool long_period, bool report_rejects) noexcept;
  SearchStep next_back(const std::uint8_t* hay, const std::uint8_t* needle, usize needle_len,
                       bool long_period, bool report_rejects) noexcept;
};

class TAVO_API StrSearcher : public SearcherBase<StrSearcher> {
 public:
  static constexpr bool double_ended = false;
  StrSearcher(Str haystack, Str needle) noexcept;

  Str haystack() const noexcept { return haystack_; }
  Str needle() const noexcept { return needle_; }
  SearchStep next() noexcept;
  SearchStep next_back() noexcept;
  std::optional<Range> next_match() noexcept;
  std::optional<Range> next_match_back() noexcept;
  using SearcherBase::next_reject;
  using SearcherBase::next_reject_back;

  friend TAVO_API fmt::Result fmt_debug(const StrSearcher& s, fmt::Formatter& f);

 private:
  const std::uint8_t* hay() const noexcept {
    return reinterpret_cast<const std::uint8_t*>(haystack_.data());
  }
  const std::uint8_t* ndl() const noexcept {
    return reinterpret_cast<const std::uint8_t*>(needle_.data());
  }
  Str haystack_;
  Str needle_;
  bool empty_;
  // Set once the wide filter of next_match has handed over to Two-Way.
  bool two_way_only_;
  union {
    EmptyNeedle empty_needle_;
    TwoWaySearcher two_way_;
  };
};

// ---- characters tested one at a time ----
namespace detail {
// Decodes the character before byte i of valid UTF-8; `len` receives its byte count.
TAVO_API char32_t decode_last(Str s, usize i, usize& len) noexcept;
TAVO_API char32_t decode_first(Str s, usize i, usize& len) noexcept;
} // namespace detail

// Steps character by character, each a Match if `pred` holds for it, else a Reject.
template <class Pred>
class MultiCharSearcher : public SearcherBase<MultiCharSearcher<Pred>> {
 public:
  static constexpr bool double_ended = true;
  MultiCharSearcher(Str haystack, Pred pred) : haystack_(haystack), pred_(std::move(pred)) {
    back_ = haystack.len();
  }
  Str haystack() const noexcept { return haystack_; }
  SearchStep next() {
    if (front_ == back_) return SearchStep::done();
    usize n;
    char32_t c = detail::decode_first(haystack_, front_, n);
    usize a = front_;
    front_ += n;
    return pred_(c) ? SearchStep::match(a, front_) : SearchStep::reject(a, front_);
  }
  SearchStep next_back() {
    if (front_ == back_) return SearchStep::done();
    usize n;
    char32_t c = detail::decode_last(haystack_, back_, n);
    usize b = back_;
    back_ -= n;
    return pred_(c) ? SearchStep::match(back_, b) : SearchStep::reject(back_, b);
  }
  const Pred& predicate() const noexcept { return pred_; }
  usize front() const noexcept { return front_; }
  usize back() const noexcept { return back_; }

 private:
  Str haystack_;
  Pred pred_;
  usize front_ = 0;
  usize back_ = 0;
};

// The set of characters of a CharSliceSearcher.
struct CharSlice {
  std::span<const char32_t> chars;
  bool operator()(char32_t c) const noexcept {
    for (char32_t x : chars)
      if (x == c) return true;
    return false;
  }
};

template <class F>
class CharPredicateSearcher : public MultiCharSearcher<F> {
 public:
  using MultiCharSearcher<F>::MultiCharSearcher;
  friend fmt::Result fmt_debug(const CharPredicateSearcher& s, fmt::Formatter& f) {
    return f.debug_struct("CharPredicateSearcher")
        .field("haystack", s.haystack())
        .field("char_indices", CharIndices{s.haystack(), s.front(), s.back()})
        .finish();
  }

 private:
  struct CharIndices {
    Str haystack;
    usize front, back;
    friend fmt::Result fmt_debug(const CharIndices& c, fmt::Formatter& f) {
      return f.debug_struct("CharIndices")
          .field("front_offset", c.front)
          .field("iter", c.haystack.slice_unchecked(c.front, c.back))
          .finish();
    }
  };
};

class CharSliceSearcher : public MultiCharSearcher<CharSlice> {
 public:
  using MultiCharSearcher<CharSlice>::MultiCharSearcher;
  friend fmt::Result fmt_debug(const CharSliceSearcher& s, fmt::Formatter& f) {
    return f.debug_struct("CharSliceSearcher")
        .field("haystack", s.haystack())
        .field("chars", Chars{s.predicate().chars})
        .finish();
  }

 private:
  struct Chars {
    std::span<const char32_t> c;
    friend fmt::Result fmt_debug(const Chars& c, fmt::Formatter& f) {
      return f.debug_list().entries(c.c).finish();
    }
  };
};

// ---- patterns: what a value searches for ----
// A character (char32_t, or an ASCII char), a substring (anything that views as text), a set of
// characters (std::span<const char32_t>) or a predicate on characters.
template <class P, class = void>
struct PatternTraits;

template <>
struct PatternTraits<char32_t> {
  using Searcher = CharSearcher;
  static Searcher make(Str h, char32_t c) noexcept { return CharSearcher(h, c); }
};
template <>
struct PatternTraits<char> {
  using Searcher = CharSearcher;
  static Searcher make(Str h, char c) noexcept { return CharSearcher(h, fmt::char_of(c)); }
};
template <class P>
struct PatternTraits<P, std::enable_if_t<std::is_convertible_v<const P&, std::string_view>>> {
  using Searcher = StrSearcher;
  static Searcher make(Str h, const P& p) noexcept {
    return StrSearcher(h, Str(std::string_view(p)));
  }
};
template <>
struct PatternTraits<Str> {
  using Searcher = StrSearcher;
  static Searcher make(Str h, Str p) noexcept { return StrSearcher(h, p); }
};
template <usize N>
struct PatternTraits<std::span<const char32_t, N>> {
  using Searcher = CharSliceSearcher;
  static Searcher make(Str h, std::span<const char32_t, N> p) noexcept {
    return CharSliceSearcher(h, CharSlice{p});
  }
};
template <class F>
struct PatternTraits<F, std::enable_if_t<std::is_invocable_r_v<bool, const F&, char32_t> &&
                                         !std::is_convertible_v<const F&, std::string_view> &&
                                         !std::is_arithmetic_v<F>>> {
  using Searcher = CharPredicateSearcher<F>;
  static Searcher make(Str h, const F& f) { return Searcher(h, f); }
};

template <class P>
concept Pattern = requires {
  typename PatternTraits<std::remove_cvref_t<P>>::Searcher;
};

template <Pattern P>
using SearcherOf = typename PatternTraits<std::remove_cvref_t<P>>::Searcher;

template <Pattern P>
SearcherOf<P> into_searcher(Str haystack, const P& pat) {
  return PatternTraits<std::remove_cvref_t<P>>::make(haystack, pat);
}

} // namespace tavo::str::pattern
