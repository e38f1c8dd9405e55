// layer: core
// Escapes of text: the concatenation of the escapes of its characters (chars::escape_debug,
// escape_default, escape_unicode), as iterators of characters that are also displayable.
// escape_debug tests for grapheme extension only on the first character, so a combining mark
// after a base character stays as it is.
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

class EscapeDebug : public detail::StrEscape<EscapeDebug, chars::EscapeDebug> {
 public:
  explicit EscapeDebug(Str s) noexcept : StrEscape(s) {}
  chars::EscapeDebug escape(char32_t c) {
    bool first = first_;
    first_ = false;
    return chars::escape_debug_ext(c, first);
  }
  friend fmt::Result fmt_debug(const EscapeDebug&, fmt::Formatter& f) {
    return f.debug_struct("EscapeDebug").finish_non_exhaustive();
  }

 private:
  bool first_ = true;
};

class EscapeDefault : public detail::StrEscape<EscapeDefault, chars::EscapeDefault> {
 public:
  explicit EscapeDefault(Str s) noexcept : StrEscape(s) {}
  static chars::EscapeDefault escape(char32_t c) noexcept { return chars::escape_default(c); }
  friend fmt::Result fmt_debug(const EscapeDefault&, fmt::Formatter& f) {
    return f.debug_struct("EscapeDefault").finish_non_exhaustive();
  }
};

class EscapeUnicode : public detail::StrEscape<EscapeUnicode, chars::EscapeDefault> {
 public:
  explicit EscapeUnicode(Str s) noexcept : StrEscape(s) {}
  static chars::EscapeDefault escape(char32_t c) noexcept {
    return chars::EscapeDefault(chars::EscapeDefaultState::unicode(c));
  }
  friend fmt::Result fmt_debug(const EscapeUnicode&, fmt::Formatter& f) {
    return f.debug_struct("EscapeUnicode").finish_non_exhaustive();
  }
};

inline EscapeDebug escape_debug(Str s) noexcept {
  return EscapeDebug(s);
}
inline EscapeDefault escape_default(Str s) noexcept {
  return EscapeDefault(s);
}
inline EscapeUnicode escape_unicode(Str s) noexcept {
  return EscapeUnicode(s);
}

} // namespace tavo::str
