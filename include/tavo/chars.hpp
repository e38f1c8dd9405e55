// layer: core
/// \file
/// Characters (Unicode scalar values, char32_t): checked conversion from integers, UTF-8 and
/// UTF-16 encoding, the Unicode properties, case mapping to one to three characters, and the
/// escapes (`escape_unicode`, `escape_default`, `escape_debug`) as iterators of characters that
/// are also displayable.
///
/// Example (examples/doc/chars.cpp):
/// \include chars.cpp
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>

#include <tavo/detail/try.hpp>
#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>
#include <tavo/unicode.hpp>

/// Characters (Unicode scalar values, char32_t): conversion, encoding, properties, case mapping
/// and escapes.
namespace tavo::inline TAVO_ABI::chars {

/// The greatest Unicode scalar value, U+10FFFF.
inline constexpr char32_t MAX = 0x10FFFF;
/// U+FFFD, which lossy decoding puts in place of broken input.
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// ---- conversion and encoding ---------------------------------------------------------------

/// The error of try_from(): the integer is not a Unicode scalar value. Display is
/// "converted integer out of range for `char`", Debug `CharTryFromError(())`.
struct CharTryFromError {
  /// All such errors are equal.
  friend constexpr bool operator==(CharTryFromError, CharTryFromError) noexcept { return true; }
  /// The fixed text "converted integer out of range for `char`".
  Str description() const noexcept { return "converted integer out of range for `char`"; }
};
/// Display: "converted integer out of range for `char`", padded to the placeholder's width.
TAVO_API fmt::Result fmt_display(const CharTryFromError& e, fmt::Formatter& f);
/// Debug. It shows `CharTryFromError(())`.
TAVO_API fmt::Result fmt_debug(const CharTryFromError& e, fmt::Formatter& f);

/// Whether `i` is a Unicode scalar value: below 0x110000 and not a surrogate (0xD800..0xDFFF).
constexpr bool is_scalar_value(std::uint32_t i) noexcept {
  // The upper bound is exclusive, so 0x10FFFF passes. The range 0xD800 to 0xDFFF is left out
  // because UTF-16 reserves it for surrogates, which are not characters by themselves.
  return i < 0x110000 && (i < 0xD800 || i > 0xDFFF);
}
/// `i` as a character, or nullopt when it is no scalar value.
constexpr std::optional<char32_t> from_u32(std::uint32_t i) noexcept {
  if (!is_scalar_value(i)) return std::nullopt;
  return static_cast<char32_t>(i);
}
/// `i` as a character, or CharTryFromError when it is no scalar value.
inline Result<char32_t, CharTryFromError> try_from(std::uint32_t i) {
  if (!is_scalar_value(i)) return Err(CharTryFromError{});
  return static_cast<char32_t>(i);
}

/// The number of bytes of `c` in UTF-8, 1 to 4.
constexpr usize len_utf8(char32_t c) noexcept {
  // The limits are where 7, 11 and 16 payload bits run out. The value is not checked here, so a
  // surrogate would count as 3 and anything above MAX as 4.
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}
/// The number of UTF-16 units of `c`, 1 or 2.
constexpr usize len_utf16(char32_t c) noexcept {
  return c < 0x10000 ? 1 : 2;
}
/// Writes the UTF-8 form of c into buf and returns it as text.
constexpr Str encode_utf8(char32_t c, char (&buf)[4]) noexcept {
  // The returned text points into buf and must not outlive it. The bytes are not validated again,
  // so c has to be a scalar value already.
  return Str::from_utf8_unchecked(buf, str::detail::encode_utf8(c, buf));
}
/// Writes the UTF-16 form of c (one unit, or a surrogate pair) into buf and returns it.
constexpr std::span<char16_t> encode_utf16(char32_t c, char16_t (&buf)[2]) noexcept {
  if (c < 0x10000) {
    buf[0] = static_cast<char16_t>(c);
    return {buf, 1};
  }
  // Taking off 0x10000 leaves 20 bits, ten for each surrogate. For U+1F600 the rest is 0xF600: the
  // high ten bits are 0x3D, giving 0xD83D, and the low ten are 0x200, giving 0xDE00.
  c -= 0x10000;
  buf[0] = static_cast<char16_t>(0xD800 + (c >> 10));
  buf[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  return {buf, 2};
}

// ---- properties ----------------------------------------------------------------------------
// ASCII answers without the tables; the tables answer correctly for every scalar value.

/// Whether `c` has the Alphabetic property.
inline bool is_alphabetic(char32_t c) {
  // Setting bit 0x20 folds upper case onto lower case, so one range test covers both. The
  // neighbours stay outside: '@' becomes 0x60, just below 'a', and '[' becomes 0x7B, just above
  // 'z'.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return unicode::unicode_data::alphabetic::lookup(c);
}
/// Whether `c` has the Lowercase property.
inline bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return unicode::unicode_data::lowercase::lookup(c);
}
/// Whether `c` has the Uppercase property.
inline bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return unicode::unicode_data::uppercase::lookup(c);
}
/// Whether `c` has the White_Space property (for ASCII: space and U+0009..U+000D).
inline bool is_whitespace(char32_t c) {
  // 0x09 to 0x0D are tab, line feed, vertical tab, form feed and carriage return.
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return unicode::unicode_data::white_space::lookup(c);
}
/// Whether `c` is numeric (general categories Nd, Nl, No).
inline bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return unicode::unicode_data::n::lookup(c);
}
/// Whether `c` is alphabetic or numeric.
inline bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}
/// Whether `c` is a control character (general category Cc).
constexpr bool is_control(char32_t c) noexcept {
  // There is no separate ASCII branch here; the lookup answers for the whole range.
  return unicode::unicode_data::cc::lookup(c);
}
/// Whether `c` has the Grapheme_Extend property.
inline bool is_grapheme_extended(char32_t c) {
  // Unicode has no grapheme-extending character below U+0300, so the comparison spares the lookup
  // for ASCII and Latin text.
  return c >= 0x300 && unicode::unicode_data::grapheme_extend::lookup(c);
}

// ---- iteration support ---------------------------------------------------------------------
namespace detail {
// Display of a character iterator: every remaining character, each with write_char.
template <class D>
fmt::Result write_remaining(D it, fmt::Formatter& f) {
  while (auto c = it.next()) TAVO_TRY(f.write_char(*c));
  return {};
}
} // namespace detail

// ---- escapes -------------------------------------------------------------------------------

/// The states of EscapeUnicode; the value is how many characters each still yields besides the
/// hex digits.
enum class EscapeUnicodeState : std::uint8_t {
  /// Everything has been yielded.
  Done = 0,
  /// The closing brace is next.
  RightBrace = 1,
  /// The hex digits are next.
  Value = 2,
  /// The opening brace is next.
  LeftBrace = 3,
  /// The `u` is next.
  Type = 4,
  /// The backslash is next.
  Backslash = 5,
};
/// Debug: the state's name.
TAVO_API fmt::Result fmt_debug(EscapeUnicodeState s, fmt::Formatter& f);

/// The escape `\u{NNNN}` of a character: the hex digits of its value in lower case, as few as
/// possible. An iterator and a range of characters; Display writes the characters still to come,
/// Debug shows `EscapeUnicode { c: .., state: .., hex_digit_idx: .. }`.
class EscapeUnicode : public iter::NextRange<EscapeUnicode, char32_t> {
 public:
  /// The escape of `c`, from its backslash on.
  explicit constexpr EscapeUnicode(char32_t c) noexcept
      : c_(c), state_(EscapeUnicodeState::Backslash),
        hex_digit_idx_(
            static_cast<std::uint8_t>((31 - std::countl_zero(std::uint32_t(c | 1))) / 4)) {}

  /// The next character of the escape, or nullopt at the end.
  constexpr std::optional<char32_t> next() noexcept {
    switch (state_) {
    case EscapeUnicodeState::Backslash: state_ = EscapeUnicodeState::Type; return U'\\';
    case EscapeUnicodeState::Type: state_ = EscapeUnicodeState::LeftBrace; return U'u';
    case EscapeUnicodeState::LeftBrace: state_ = EscapeUnicodeState::Value; return U'{';
    case EscapeUnicodeState::Value: {
      // Digits come out from the highest to the lowest. For U+00E9 the index starts at 1, giving
      // 'e', then 0, giving '9'.
      char32_t d = (c_ >> (4 * hex_digit_idx_)) & 0xF;
      // The index rests at 0 after the last digit rather than going below it; len() relies on that
      // in the RightBrace state.
      if (hex_digit_idx_ == 0)
        state_ = EscapeUnicodeState::RightBrace;
      else
        --hex_digit_idx_;
      return d < 10 ? U'0' + d : U'a' + (d - 10);
    }
    case EscapeUnicodeState::RightBrace: state_ = EscapeUnicodeState::Done; return U'}';
    case EscapeUnicodeState::Done: break;
    }
    return std::nullopt;
  }
  /// Characters still to come.
  constexpr usize len() const noexcept {
    return state_ == EscapeUnicodeState::Done ? 0 : hex_digit_idx_ + static_cast<usize>(state_);
  }
  /// The characters still to come, as len().
  constexpr usize count() const noexcept { return len(); }
  /// The last character still to come (the closing brace), or nullopt at the end.
  constexpr std::optional<char32_t> last() const noexcept {
    // Every unfinished state ends with the closing brace, so nothing has to be stepped through.
    if (state_ == EscapeUnicodeState::Done) return std::nullopt;
    return U'}';
  }

  /// The escaped character.
  constexpr char32_t c() const noexcept { return c_; }
  /// Where the escape stands.
  constexpr EscapeUnicodeState state() const noexcept { return state_; }
  /// The index of the next hex digit, counted from the lowest.
  constexpr usize hex_digit_idx() const noexcept { return hex_digit_idx_; }
  /// Display: the characters still to come.
  friend fmt::Result fmt_display(const EscapeUnicode& e, fmt::Formatter& f) {
    return detail::write_remaining(e, f);
  }
  /// Debug. It shows `EscapeUnicode { c: .., state: .., hex_digit_idx: .. }`.
  TAVO_API friend fmt::Result fmt_debug(const EscapeUnicode& e, fmt::Formatter& f);

 private:
  char32_t c_;
  EscapeUnicodeState state_;
  std::uint8_t hex_digit_idx_;
};

/// The state of an EscapeDefault: Backslash(x) (the backslash, then x, are next), Char(x) (x is
/// next), Unicode(EscapeUnicode) (the rest of a `\u{..}` escape) or Done.
class EscapeDefaultState {
 public:
  /// Which of the four states it is.
  enum class Kind : std::uint8_t { Backslash, Char, Unicode, Done };
  /// A backslash, then `x`.
  static constexpr EscapeDefaultState backslash(char32_t x) noexcept {
    return {Kind::Backslash, x};
  }
  /// `x` alone.
  static constexpr EscapeDefaultState character(char32_t x) noexcept { return {Kind::Char, x}; }
  /// The `\u{..}` escape of `x`.
  static constexpr EscapeDefaultState unicode(char32_t x) noexcept { return {Kind::Unicode, x}; }
  /// Nothing more.
  static constexpr EscapeDefaultState done() noexcept { return {Kind::Done, 0}; }

  /// Which state it is.
  constexpr Kind kind() const noexcept { return kind_; }
  /// The character of Backslash and Char.
  constexpr char32_t value() const noexcept { return c_; }
  /// @{
  /// The escape of Unicode.
  constexpr const EscapeUnicode& escape_unicode() const noexcept { return unicode_; }
  constexpr EscapeUnicode& escape_unicode() noexcept { return unicode_; }
  /// @}
  /// Debug. It shows `Backslash('x')`, `Char('x')`, `Unicode(EscapeUnicode { .. })` or `Done`.
  TAVO_API friend fmt::Result fmt_debug(const EscapeDefaultState& s, fmt::Formatter& f);

 private:
  // unicode_ is built from c for every kind, because EscapeUnicode has no default constructor. The
  // other kinds simply never step it.
  constexpr EscapeDefaultState(Kind k, char32_t c) noexcept : kind_(k), c_(c), unicode_(c) {}
  Kind kind_;
  char32_t c_;
  EscapeUnicode unicode_;
};

/// The escape of escape_default(): an iterator and a range of characters. Display writes the
/// characters still to come, Debug shows `EscapeDefault { state: .. }`.
class EscapeDefault : public iter::NextRange<EscapeDefault, char32_t> {
 public:
  /// The escape that continues from `s`.
  explicit constexpr EscapeDefault(EscapeDefaultState s) noexcept : state_(s) {}

  /// The next character of the escape, or nullopt at the end.
  constexpr std::optional<char32_t> next() noexcept {
    using K = EscapeDefaultState::Kind;
    switch (state_.kind()) {
    // The new state takes the stored character from the old one, so the next call yields it after
    // this backslash.
    case K::Backslash: state_ = EscapeDefaultState::character(state_.value()); return U'\\';
    case K::Char: {
      char32_t x = state_.value();
      state_ = EscapeDefaultState::done();
      return x;
    }
    // The kind stays Unicode even at the end. The nested iterator then keeps returning nothing and
    // its length is 0, so no move to Done is needed.
    case K::Unicode: return state_.escape_unicode().next();
    case K::Done: break;
    }
    return std::nullopt;
  }
  /// Skips n characters and yields the next one.
  /// Nullopt when fewer are left; the escape is then used up.
  constexpr std::optional<char32_t> nth(usize n) noexcept {
    using K = EscapeDefaultState::Kind;
    switch (state_.kind()) {
    case K::Backslash: {
      char32_t x = state_.value();
      // Only n == 0 leaves something behind, namely the character after the backslash. With n == 1
      // the backslash is skipped and x is yielded, and a larger n runs past the end; both finish
      // the iterator.
      if (n == 0) {
        state_ = EscapeDefaultState::character(x);
        return U'\\';
      }
      state_ = EscapeDefaultState::done();
      if (n == 1) return x;
      return std::nullopt;
    }
    case K::Char: {
      char32_t x = state_.value();
      // The single character is used up whether it is yielded or skipped.
      state_ = EscapeDefaultState::done();
      if (n == 0) return x;
      return std::nullopt;
    }
    case K::Unicode: {
      EscapeUnicode& u = state_.escape_unicode();
      // Skipping stops as soon as the nested iterator runs out, so a huge n costs no more than the
      // characters left.
      for (usize i = 0; i < n; ++i)
        if (!u.next()) return std::nullopt;
      return u.next();
    }
    case K::Done: break;
    }
    return std::nullopt;
  }
  /// The characters still to come.
  constexpr usize len() const noexcept {
    using K = EscapeDefaultState::Kind;
    switch (state_.kind()) {
    case K::Backslash: return 2;
    case K::Char: return 1;
    case K::Unicode: return state_.escape_unicode().len();
    case K::Done: break;
    }
    return 0;
  }
  /// The characters still to come, as len().
  constexpr usize count() const noexcept { return len(); }
  /// The last character still to come, or nullopt at the end.
  constexpr std::optional<char32_t> last() const noexcept {
    using K = EscapeDefaultState::Kind;
    switch (state_.kind()) {
    case K::Backslash:
    // Both kinds end with the stored character: for an escaped newline that is the letter n, not
    // the backslash.
    case K::Char: return state_.value();
    case K::Unicode: return state_.escape_unicode().last();
    case K::Done: break;
    }
    return std::nullopt;
  }
  /// Where the escape stands.
  constexpr const EscapeDefaultState& state() const noexcept { return state_; }
  /// Display: the characters still to come.
  friend fmt::Result fmt_display(const EscapeDefault& e, fmt::Formatter& f) {
    return detail::write_remaining(e, f);
  }
  /// Debug. It shows `EscapeDefault { state: .. }`.
  TAVO_API friend fmt::Result fmt_debug(const EscapeDefault& e, fmt::Formatter& f);

 private:
  EscapeDefaultState state_;
};

/// An EscapeDefault chosen by the Debug rule. An iterator and a range of characters; Display
/// writes the characters still to come, Debug shows `EscapeDebug(EscapeDefault { .. })`.
class EscapeDebug : public iter::NextRange<EscapeDebug, char32_t> {
 public:
  /// The escape `inner`, chosen by the Debug rule.
  explicit constexpr EscapeDebug(EscapeDefault inner) noexcept : inner_(inner) {}
  /// The next character of the escape, or nullopt at the end.
  constexpr std::optional<char32_t> next() noexcept { return inner_.next(); }
  /// Skips n characters and yields the next one, as EscapeDefault::nth.
  constexpr std::optional<char32_t> nth(usize n) noexcept { return inner_.nth(n); }
  /// The characters still to come.
  constexpr usize len() const noexcept { return inner_.len(); }
  /// The characters still to come, as len().
  constexpr usize count() const noexcept { return inner_.len(); }
  /// The last character still to come, or nullopt at the end.
  constexpr std::optional<char32_t> last() const noexcept { return inner_.last(); }
  /// The escape it yields.
  constexpr const EscapeDefault& inner() const noexcept { return inner_; }
  /// Display: the characters still to come.
  friend fmt::Result fmt_display(const EscapeDebug& e, fmt::Formatter& f) {
    return detail::write_remaining(e, f);
  }
  /// Debug. It shows `EscapeDebug(EscapeDefault { .. })`.
  TAVO_API friend fmt::Result fmt_debug(const EscapeDebug& e, fmt::Formatter& f);

 private:
  EscapeDefault inner_;
};

/// `c` as `\u{NNNN}`: as few lowercase hex digits as its value needs (`\u{0}`, `\u{1f600}`).
constexpr EscapeUnicode escape_unicode(char32_t c) noexcept {
  return EscapeUnicode(c);
}
/// The escape of `c`: tab, carriage return and line feed as `\t` `\r` `\n`; backslash and both
/// quotes with a backslash before them; the other characters in 0x20..0x7E as themselves; every
/// other character as `\u{NNNN}`.
constexpr EscapeDefault escape_default(char32_t c) noexcept {
  switch (c) {
  // What is stored is the letter to print after the backslash, not the control character itself.
  // The quotes and the backslash stand for themselves, so they are stored unchanged.
  case U'\t': return EscapeDefault(EscapeDefaultState::backslash(U't'));
  case U'\r': return EscapeDefault(EscapeDefaultState::backslash(U'r'));
  case U'\n': return EscapeDefault(EscapeDefaultState::backslash(U'n'));
  case U'\\':
  case U'\'':
  case U'"': return EscapeDefault(EscapeDefaultState::backslash(c));
  default: break;
  }
  // Space to tilde is printable ASCII. Everything else, including U+007F and all non-ASCII text,
  // takes the hex form, so the output is pure ASCII.
  if (c >= 0x20 && c <= 0x7E) return EscapeDefault(EscapeDefaultState::character(c));
  return EscapeDefault(EscapeDefaultState::unicode(c));
}
/// The Debug rule; with `escape_grapheme_extended` false a grapheme-extending character is shown
/// as itself when printable (text escapes use that after the first character).
inline EscapeDebug escape_debug_ext(char32_t c, bool escape_grapheme_extended) {
  // These cases come before the printable test, since quotes and the backslash are printable and
  // would otherwise appear without their backslash.
  switch (c) {
  case U'\t': return EscapeDebug(EscapeDefault(EscapeDefaultState::backslash(U't')));
  case U'\r': return EscapeDebug(EscapeDefault(EscapeDefaultState::backslash(U'r')));
  case U'\n': return EscapeDebug(EscapeDefault(EscapeDefaultState::backslash(U'n')));
  case U'\\':
  case U'\'':
  case U'"': return EscapeDebug(EscapeDefault(EscapeDefaultState::backslash(c)));
  default: break;
  }
  // Tested before printability, because a combining mark shown as itself would attach to whatever
  // was written before it, such as an opening quote. Passing false skips only this step; an
  // unprintable character is still escaped further down.
  if (escape_grapheme_extended && is_grapheme_extended(c))
    return EscapeDebug(EscapeDefault(EscapeDefaultState::unicode(c)));
  if (unicode::printable::is_printable(c))
    return EscapeDebug(EscapeDefault(EscapeDefaultState::character(c)));
  return EscapeDebug(EscapeDefault(EscapeDefaultState::unicode(c)));
}
/// The Debug rule for `c`: the backslash pairs of escape_default, a grapheme-extending or
/// unprintable character as `\u{NNNN}`, any other character as itself.
inline EscapeDebug escape_debug(char32_t c) {
  // A lone character has nothing before it that a mark could belong to, so extending characters
  // are escaped.
  return escape_debug_ext(c, true);
}

// ---- case mapping --------------------------------------------------------------------------

/// Three(a, b, c), Two(b, c), One(c) or Zero: the characters of a mapping still to come. An
/// iterator and a range of characters; Debug shows the state with its characters.
class CaseMappingIter : public iter::NextRange<CaseMappingIter, char32_t> {
 public:
  /// The characters of a mapping as conversions::to_lower gives it: One(a) when the second and
  /// third are U+0000, Two(a, b) when only the third is, else Three.
  explicit constexpr CaseMappingIter(std::array<char32_t, 3> c) noexcept
      : CaseMappingIter(c, c[2] != 0   ? 3
                           : c[1] != 0 ? 2
                                       : 1) {}
  /// The next character of the mapping, or nullopt at the end.
  constexpr std::optional<char32_t> next() noexcept {
    if (left_ == 0) return std::nullopt;
    return chars_[3 - left_--];
  }
  /// The characters still to come.
  constexpr usize len() const noexcept { return left_; }
  /// The characters still to come, as len().
  constexpr usize count() const noexcept { return left_; }
  /// The last character still to come, or nullopt at the end.
  constexpr std::optional<char32_t> last() const noexcept {
    if (left_ == 0) return std::nullopt;
    return chars_[2];
  }
  /// Debug. It shows `Three('a', 'b', 'c')`, `Two('b', 'c')`, `One('c')` or `Zero`.
  TAVO_API friend fmt::Result fmt_debug(const CaseMappingIter& it, fmt::Formatter& f);

 private:
  // The characters still to come are the last `left_` slots.
  constexpr CaseMappingIter(std::array<char32_t, 3> c, std::uint8_t n) noexcept : left_(n) {
    for (usize i = 0; i < 3; ++i) chars_[i] = 0;
    // Shifts the n used characters to the right end. For {'S', 'S', 0} and n = 2, c[0] goes to
    // slot 1 and c[1] to slot 2, while slot 0 stays zero and is never yielded.
    for (usize i = 0; i < n; ++i) chars_[3 - n + i] = c[i];
  }
  char32_t chars_[3];
  std::uint8_t left_;
};

/// The characters of one case mapping; D is ToLowercase or ToUppercase.
/// Display writes the characters still to come.
template <class D>
class CaseIter : public iter::NextRange<D, char32_t> {
 public:
  /// The characters `it` yields.
  explicit constexpr CaseIter(CaseMappingIter it) noexcept : it_(it) {}
  /// The next character of the mapping, or nullopt at the end.
  constexpr std::optional<char32_t> next() noexcept { return it_.next(); }
  /// The characters still to come.
  constexpr usize len() const noexcept { return it_.len(); }
  /// The characters still to come, as len().
  constexpr usize count() const noexcept { return it_.len(); }
  /// The last character still to come, or nullopt at the end.
  constexpr std::optional<char32_t> last() const noexcept { return it_.last(); }
  /// The mapping it yields.
  constexpr const CaseMappingIter& inner() const noexcept { return it_; }
  /// Display: the characters still to come.
  friend fmt::Result fmt_display(const D& e, fmt::Formatter& f) {
    return detail::write_remaining(e, f);
  }

 private:
  CaseMappingIter it_;
};

/// The lowercase mapping of a character (to_lowercase()).
class ToLowercase : public CaseIter<ToLowercase> {
 public:
  /// Made from the mapping it yields.
  using CaseIter::CaseIter;
  /// Debug. It shows `ToLowercase(One('a'))` and so on.
  TAVO_API friend fmt::Result fmt_debug(const ToLowercase& e, fmt::Formatter& f);
};
/// The uppercase mapping of a character (to_uppercase()).
class ToUppercase : public CaseIter<ToUppercase> {
 public:
  /// Made from the mapping it yields.
  using CaseIter::CaseIter;
  /// Debug. It shows `ToUppercase(Two('S', 'S'))` and so on.
  TAVO_API friend fmt::Result fmt_debug(const ToUppercase& e, fmt::Formatter& f);
};

/// The full lowercase mapping of `c`, one to three characters ('İ' gives "i̇").
inline ToLowercase to_lowercase(char32_t c) {
  return ToLowercase(CaseMappingIter(unicode::conversions::to_lower(c)));
}
/// The full uppercase mapping of `c`, one to three characters ('ß' gives "SS").
inline ToUppercase to_uppercase(char32_t c) {
  return ToUppercase(CaseMappingIter(unicode::conversions::to_upper(c)));
}

} // namespace tavo::chars
