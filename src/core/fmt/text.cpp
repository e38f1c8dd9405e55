// Display and Debug of characters and text.
#include <tavo/chars.hpp>
#include <tavo/fmt.hpp>

#include "core/unicode/debug_escape.hpp"
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::fmt {

Result display_char(char32_t c, Formatter& f) {
  // With neither width nor precision there is nothing to pad or cut, so the character goes
  // straight to the sink.
  if (!f.width() && !f.precision()) return f.sink().write_char(c);
  char buf[4];
  usize n = str::detail::encode_utf8(c, buf);
  return f.pad(Str::from_utf8_unchecked(buf, n));
}

Result debug_char(char32_t c, Formatter& f) {
  Write& w = f.sink();
  TAVO_TRY(w.write_char(U'\''));
  for (char32_t e : chars::escape_debug(c)) TAVO_TRY(w.write_char(e));
  return w.write_char(U'\'');
}

Result debug_str(Str s, Formatter& f) {
  Write& w = f.sink();
  TAVO_TRY(w.write_char(U'"'));
  TAVO_TRY(unicode::write_debug_escaped(s, w));
  return w.write_char(U'"');
}

} // namespace tavo::fmt

namespace tavo::inline TAVO_ABI::unicode {

// Text that needs no escape is written in whole runs: `from` marks the start of the run not yet
// written, `i` the scan position.
fmt::Result write_debug_escaped(Str s, fmt::Write& w) {
  usize from = 0, i = 0;
  while (i < s.len()) {
    unsigned char b = s.byte(i);
    // Most text is plain ASCII that needs no escape: skip it without decoding.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '\'') {
      ++i;
      continue;
    }
    usize len;
    char32_t c = str::detail::decode_utf8(s.data() + i, s.len() - i, len);
    chars::EscapeDebug esc = chars::escape_debug(c);
    // An escape of length 1 leaves the character in the pending run. For a, newline, b, the
    // newline flushes "a", writes its escape and moves `from` to 2; the last write emits "b".
    if (esc.len() != 1) {
      TAVO_TRY(w.write_str(s.slice_unchecked(from, i)));
      for (char32_t e : esc) TAVO_TRY(w.write_char(e));
      from = i + len;
    }
    i += len;
  }
  return w.write_str(s.slice_unchecked(from, s.len()));
}

} // namespace tavo::unicode
