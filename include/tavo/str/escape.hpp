// layer: core
/// \file
/// Escapes of text: the concatenation of the escapes of its characters (chars::escape_debug,
/// escape_default, escape_unicode), as iterators of characters that are also displayable.
/// escape_debug tests for grapheme extension only on the first character, so a combining mark
/// after a base character stays as it is.
///
/// Example (examples/doc/chars.cpp):
/// \include chars.cpp
#pragma once

#include <tavo/chars.hpp>

namespace tavo::inline TAVO_ABI::str {

namespace detail {
// Decodes the next character of valid UTF-8 text and advances past it.
TAVO_API char32_t next_code_point(Str& rest) noexcept;

// One character escape after another over the text.
template <class D, class Esc>
class StrEscape : public iter::NextRange<D, char32_t> {
 public:
  explicit StrEscape(Str s) noexcept
      : rest_(s), cur_(chars::EscapeDefault(chars::EscapeDefaultState::done())) {}
  std::optional<char32_t> next() {
    for (;;) {
      if (auto c = cur_.next()) return c;
      if (rest_.is_empty()) return std::nullopt;
      cur_ = static_cast<D*>(this)->escape(next_code_point(rest_));
    }
  }
  friend fmt::Result fmt_display(const D& e, fmt::Formatter& f) {
    return chars::detail::write_remaining(e, f);
  }

 protected:
  Str rest_;
  Esc cur_;
};
} // namespace detail

/// The Debug escape of a text (escape_debug()). An iterator and a range of characters; Display
/// writes the characters still to come, Debug shows `EscapeDebug { .. }`.
class EscapeDebug : public detail::StrEscape<EscapeDebug, chars::EscapeDebug> {
 public:
  /// The escape of `s`.
  explicit EscapeDebug(Str s) noexcept : StrEscape(s) {}
  /// The escape of one character: the grapheme-extension test only for the first.
  chars::EscapeDebug escape(char32_t c) {
    bool first = first_;
    first_ = false;
    return chars::escape_debug_ext(c, first);
  }
  /// Debug. It shows `EscapeDebug { .. }`.
  friend fmt::Result fmt_debug(const EscapeDebug&, fmt::Formatter& f) {
    return f.debug_struct("EscapeDebug").finish_non_exhaustive();
  }

 private:
  bool first_ = true;
};

/// The default escape of a text (escape_default()). An iterator and a range of characters;
/// Display writes the characters still to come, Debug shows `EscapeDefault { .. }`.
class EscapeDefault : public detail::StrEscape<EscapeDefault, chars::EscapeDefault> {
 public:
  /// The escape of `s`.
  explicit EscapeDefault(Str s) noexcept : StrEscape(s) {}
  /// The escape of one character, chars::escape_default.
  static chars::EscapeDefault escape(char32_t c) noexcept { return chars::escape_default(c); }
  /// Debug. It shows `EscapeDefault { .. }`.
  friend fmt::Result fmt_debug(const EscapeDefault&, fmt::Formatter& f) {
    return f.debug_struct("EscapeDefault").finish_non_exhaustive();
  }
};

/// The Unicode escape of a text (escape_unicode()): every character as `\u{NNNN}`; an iterator and
/// a range of characters, displayable.
class EscapeUnicode : public detail::StrEscape<EscapeUnicode, chars::EscapeDefault> {
 public:
  /// The escape of `s`.
  explicit EscapeUnicode(Str s) noexcept : StrEscape(s) {}
  /// The escape of one character, `\u{NNNN}`.
  static chars::EscapeDefault escape(char32_t c) noexcept {
    return chars::EscapeDefault(chars::EscapeDefaultState::unicode(c));
  }
  /// Debug. It shows `EscapeUnicode { .. }`.
  friend fmt::Result fmt_debug(const EscapeUnicode&, fmt::Formatter& f) {
    return f.debug_struct("EscapeUnicode").finish_non_exhaustive();
  }
};

/// `s` with each character escaped by the Debug rule (chars::escape_debug), except that only the
/// first character is escaped for grapheme extension: a combining mark after a base character
/// stays as it is.
inline EscapeDebug escape_debug(Str s) noexcept {
  return EscapeDebug(s);
}
/// `s` with each character escaped by chars::escape_default.
inline EscapeDefault escape_default(Str s) noexcept {
  return EscapeDefault(s);
}
/// `s` with each character as `\u{NNNN}`.
inline EscapeUnicode escape_unicode(Str s) noexcept {
  return EscapeUnicode(s);
}

} // namespace tavo::str
