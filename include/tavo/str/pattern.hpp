// layer: core
/// \file
/// Searchers over text behind one protocol: a searcher covers its haystack with consecutive steps
/// (Match or Reject byte ranges, then Done), from the front with `next` and, where supported, from
/// the back with `next_back`. Characters are found through a byte search for the last byte of
/// their encoding, substrings with the Two-Way algorithm, sets and predicates a character at a
/// time. All searchers are fixed-size values; nothing allocates.
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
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

/// Patterns and their searchers: what the text operations search with.
namespace tavo::inline TAVO_ABI::str::pattern {

/// One step of a searcher: a Match or a Reject of a byte range, or Done. Debug shows
/// `Match(0, 3)`, `Reject(3, 4)` or `Done`.
class SearchStep {
 public:
  /// Which step it is.
  enum class Kind : std::uint8_t { Match, Reject, Done };
  /// A match of [a, b).
  static constexpr SearchStep match(usize a, usize b) noexcept { return {Kind::Match, a, b}; }
  /// A reject of [a, b).
  static constexpr SearchStep reject(usize a, usize b) noexcept { return {Kind::Reject, a, b}; }
  /// The end of the haystack.
  static constexpr SearchStep done() noexcept { return {Kind::Done, 0, 0}; }

  /// Which step it is.
  constexpr Kind kind() const noexcept { return kind_; }
  /// Whether it is a Match.
  constexpr bool is_match() const noexcept { return kind_ == Kind::Match; }
  /// Whether it is a Reject.
  constexpr bool is_reject() const noexcept { return kind_ == Kind::Reject; }
  /// Whether it is Done.
  constexpr bool is_done() const noexcept { return kind_ == Kind::Done; }
  /// The start of the range of a Match or Reject.
  constexpr usize start() const noexcept { return start_; }
  /// The end of the range of a Match or Reject.
  constexpr usize end() const noexcept { return end_; }

  /// Whether both are the same step.
  friend constexpr bool operator==(const SearchStep&, const SearchStep&) = default;
  /// Debug. It shows `Match(a, b)`, `Reject(a, b)` or `Done`.
  friend TAVO_API fmt::Result fmt_debug(const SearchStep& s, fmt::Formatter& f);

 private:
  constexpr SearchStep(Kind k, usize a, usize b) noexcept : kind_(k), start_(a), end_(b) {}
  Kind kind_;
  usize start_;
  usize end_;
};

/// A match or reject: its byte range.
using Range = std::pair<usize, usize>;

/// A type that steps through its haystack: haystack(), next() and the derived next_match() and
/// next_reject(). Consecutive steps cover the haystack, then Done repeats.
template <class S>
concept Searcher = requires(S& s) {
  { s.haystack() } -> std::same_as<Str>;
  { s.next() } -> std::same_as<SearchStep>;
  { s.next_match() } -> std::same_as<std::optional<Range>>;
  { s.next_reject() } -> std::same_as<std::optional<Range>>;
};
/// A Searcher that also steps from the back: next_back(), next_match_back(), next_reject_back().
template <class S>
concept ReverseSearcher = Searcher<S> && requires(S& s) {
  { s.next_back() } -> std::same_as<SearchStep>;
  { s.next_match_back() } -> std::same_as<std::optional<Range>>;
  { s.next_reject_back() } -> std::same_as<std::optional<Range>>;
};
/// A ReverseSearcher whose steps from both ends agree, so they may be mixed (`S::double_ended`).
template <class S>
concept DoubleEndedSearcher = ReverseSearcher<S> && S::double_ended;

/// The protocol's derived operations, shared by every searcher D: the next match or reject from
/// either end, skipping the other kind of step.
template <class D>
class SearcherBase {
 public:
  /// The next Match's range from the front, or nullopt at the end.
  std::optional<Range> next_match() {
    for (;;) {
      SearchStep s = self().next();
      if (s.is_match()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  /// The next Reject's range from the front, or nullopt at the end.
  std::optional<Range> next_reject() {
    for (;;) {
      SearchStep s = self().next();
      if (s.is_reject()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  /// The next Match's range from the back, or nullopt at the end.
  std::optional<Range> next_match_back() {
    for (;;) {
      SearchStep s = self().next_back();
      if (s.is_match()) return Range{s.start(), s.end()};
      if (s.is_done()) return std::nullopt;
    }
  }
  /// The next Reject's range from the back, or nullopt at the end.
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
/// The searcher of one character: a byte search for the last byte of its UTF-8 encoding, then a
/// compare of the rest. Double-ended. Debug shows its cursors and the encoded needle.
class TAVO_API CharSearcher : public SearcherBase<CharSearcher> {
 public:
  /// Steps from both ends agree.
  static constexpr bool double_ended = true;
  /// Searches `haystack` for `needle`.
  CharSearcher(Str haystack, char32_t needle) noexcept;

  /// The text searched.
  Str haystack() const noexcept { return haystack_; }
  /// The next step from the front.
  SearchStep next() noexcept;
  /// The next step from the back.
  SearchStep next_back() noexcept;
  /// The next match from the front, or nullopt.
  std::optional<Range> next_match() noexcept;
  /// The next match from the back, or nullopt.
  std::optional<Range> next_match_back() noexcept;
  /// @{
  /// The derived reject searches (SearcherBase).
  using SearcherBase::next_reject;
  using SearcherBase::next_reject_back;

  /// @}
  /// Debug. It shows `CharSearcher { haystack: .., finger: .., finger_back: .., needle: ..,
  /// utf8_size: .., utf8_encoded: [..] }`.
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
/// The state of a StrSearcher with an empty needle, which matches at every character boundary.
struct TAVO_API EmptyNeedle {
  /// The forward cursor.
  usize position;
  /// The reverse cursor.
  usize end;
  /// Whether the next forward step is the empty match.
  bool is_match_fw;
  /// Whether the next backward step is the empty match.
  bool is_match_bw;
  /// Set at Done, so that a searcher asked again keeps answering Done.
  bool is_finished;
};

/// The Two-Way state of a StrSearcher: the needle's critical factorisation and period, the
/// byte set of its bytes, and both cursors.
struct TAVO_API TwoWaySearcher {
  usize crit_pos;        ///< critical position of the forward factorisation
  usize crit_pos_back;   ///< the same for the reverse search
  usize period;          ///< the needle's period
  std::uint64_t byteset; ///< bit (b & 63) set for each byte b of the needle (or its period)
  usize position;        ///< forward cursor
  usize end;             ///< reverse cursor
  usize memory;          ///< prefix of the needle known to match; usize max: long period
  usize memory_back;     ///< the same for the reverse search

  /// The state for `needle` over a haystack of `end` bytes.
  static TwoWaySearcher make(const std::uint8_t* needle, usize needle_len, usize end) noexcept;
  /// Whether byte `b` may be in the needle (by its low six bits).
  bool byteset_contains(std::uint8_t b) const noexcept { return (byteset >> (b & 63)) & 1; }
  /// The next match from `position` (or from `end`, backwards). With `report_rejects` a shift
  /// returns a Reject step for the skipped range instead of continuing.
  SearchStep next(const std::uint8_t* hay, usize hay_len, const std::uint8_t* needle,
                  usize needle_len, bool long_period, bool report_rejects) noexcept;
  /// The next match from `end`, backwards, as next().
  SearchStep next_back(const std::uint8_t* hay, const std::uint8_t* needle, usize needle_len,
                       bool long_period, bool report_rejects) noexcept;
};

/// The searcher of a substring: the Two-Way algorithm (after a wide first-byte filter), or the
/// empty needle's matches at every character boundary. Searches from the back too, but is not
/// double-ended (matches found from the two ends may overlap).
class TAVO_API StrSearcher : public SearcherBase<StrSearcher> {
 public:
  /// Steps from the two ends may disagree.
  static constexpr bool double_ended = false;
  /// Searches `haystack` for `needle`.
  StrSearcher(Str haystack, Str needle) noexcept;

  /// The text searched.
  Str haystack() const noexcept { return haystack_; }
  /// The text searched for.
  Str needle() const noexcept { return needle_; }
  /// The next step from the front.
  SearchStep next() noexcept;
  /// The next step from the back.
  SearchStep next_back() noexcept;
  /// The next match from the front, or nullopt.
  std::optional<Range> next_match() noexcept;
  /// The next match from the back, or nullopt.
  std::optional<Range> next_match_back() noexcept;
  /// @{
  /// The derived reject searches (SearcherBase).
  using SearcherBase::next_reject;
  using SearcherBase::next_reject_back;

  /// @}
  /// Debug. It shows `StrSearcher { haystack: .., needle: .., searcher: .. }`.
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

/// The searcher of characters tested one at a time: each step is a Match if `pred` holds for the
/// character, else a Reject. Double-ended.
template <class Pred>
class MultiCharSearcher : public SearcherBase<MultiCharSearcher<Pred>> {
 public:
  /// Steps from both ends agree.
  static constexpr bool double_ended = true;
  /// Searches `haystack` with `pred`.
  MultiCharSearcher(Str haystack, Pred pred) : haystack_(haystack), pred_(std::move(pred)) {
    back_ = haystack.len();
  }
  /// The text searched.
  Str haystack() const noexcept { return haystack_; }
  /// The next character's step from the front.
  SearchStep next() {
    if (front_ == back_) return SearchStep::done();
    usize n;
    char32_t c = detail::decode_first(haystack_, front_, n);
    usize a = front_;
    front_ += n;
    return pred_(c) ? SearchStep::match(a, front_) : SearchStep::reject(a, front_);
  }
  /// The next character's step from the back.
  SearchStep next_back() {
    if (front_ == back_) return SearchStep::done();
    usize n;
    char32_t c = detail::decode_last(haystack_, back_, n);
    usize b = back_;
    back_ -= n;
    return pred_(c) ? SearchStep::match(back_, b) : SearchStep::reject(back_, b);
  }
  /// The predicate.
  const Pred& predicate() const noexcept { return pred_; }
  /// The forward cursor.
  usize front() const noexcept { return front_; }
  /// The reverse cursor.
  usize back() const noexcept { return back_; }

 private:
  Str haystack_;
  Pred pred_;
  usize front_ = 0;
  usize back_ = 0;
};

/// A set of characters, as a predicate: the pattern of a span of char32_t.
struct CharSlice {
  /// The characters.
  std::span<const char32_t> chars;
  /// Whether `c` is one of them.
  bool operator()(char32_t c) const noexcept {
    for (char32_t x : chars)
      if (x == c) return true;
    return false;
  }
};

/// The searcher of a predicate on characters. Debug shows
/// `CharPredicateSearcher { haystack: .., char_indices: CharIndices { .. } }`.
template <class F>
class CharPredicateSearcher : public MultiCharSearcher<F> {
 public:
  using MultiCharSearcher<F>::MultiCharSearcher;
  /// Debug: the haystack and the part not yet searched.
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

/// The searcher of a set of characters. Debug shows `CharSliceSearcher { haystack: .., chars: [..]
/// }`.
class CharSliceSearcher : public MultiCharSearcher<CharSlice> {
 public:
  using MultiCharSearcher<CharSlice>::MultiCharSearcher;
  /// Debug: the haystack and the characters.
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
/// What a pattern type searches with: its Searcher and how to make one. Patterns are a character
/// (char32_t, or an ASCII char), a substring (anything that views as text), a set of characters
/// (std::span<const char32_t>) or a predicate on characters.
template <class P, class = void>
struct PatternTraits;

/// A character.
template <>
struct PatternTraits<char32_t> {
  /// The searcher of a character.
  using Searcher = CharSearcher;
  /// The searcher of `c` in `h`.
  static Searcher make(Str h, char32_t c) noexcept { return CharSearcher(h, c); }
};
/// An ASCII character.
template <>
struct PatternTraits<char> {
  /// The searcher of a character.
  using Searcher = CharSearcher;
  /// The searcher of `c` in `h`.
  static Searcher make(Str h, char c) noexcept { return CharSearcher(h, fmt::char_of(c)); }
};
/// Anything that converts to std::string_view: a substring.
template <class P>
struct PatternTraits<P, std::enable_if_t<std::is_convertible_v<const P&, std::string_view>>> {
  /// The searcher of a substring.
  using Searcher = StrSearcher;
  /// The searcher of `p` in `h`.
  static Searcher make(Str h, const P& p) noexcept {
    return StrSearcher(h, Str(std::string_view(p)));
  }
};
/// A Str: a substring.
template <>
struct PatternTraits<Str> {
  /// The searcher of a substring.
  using Searcher = StrSearcher;
  /// The searcher of `p` in `h`.
  static Searcher make(Str h, Str p) noexcept { return StrSearcher(h, p); }
};
/// A span of characters: a set.
template <usize N>
struct PatternTraits<std::span<const char32_t, N>> {
  /// The searcher of a set of characters.
  using Searcher = CharSliceSearcher;
  /// The searcher of the set `p` in `h`.
  static Searcher make(Str h, std::span<const char32_t, N> p) noexcept {
    return CharSliceSearcher(h, CharSlice{p});
  }
};
/// A predicate on characters.
template <class F>
struct PatternTraits<F, std::enable_if_t<std::is_invocable_r_v<bool, const F&, char32_t> &&
                                         !std::is_convertible_v<const F&, std::string_view> &&
                                         !std::is_arithmetic_v<F>>> {
  /// The searcher of a predicate.
  using Searcher = CharPredicateSearcher<F>;
  /// The searcher of `f` in `h`.
  static Searcher make(Str h, const F& f) { return Searcher(h, f); }
};

/// A type that is a pattern.
template <class P>
concept Pattern = requires {
  typename PatternTraits<std::remove_cvref_t<P>>::Searcher;
};

/// The searcher type of pattern P.
template <Pattern P>
using SearcherOf = typename PatternTraits<std::remove_cvref_t<P>>::Searcher;

/// The searcher of `pat` in `haystack`.
template <Pattern P>
SearcherOf<P> into_searcher(Str haystack, const P& pat) {
  return PatternTraits<std::remove_cvref_t<P>>::make(haystack, pat);
}

} // namespace tavo::str::pattern
