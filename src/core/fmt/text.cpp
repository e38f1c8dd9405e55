// Display and Debug of characters and text.
#include <tavo/fmt.hpp>

#include "core/unicode/utf8.hpp"

namespace tavo::fmt {

Result display_char(char32_t c, Formatter& f) {
  if (!f.width() && !f.precision()) return f.sink().write_char(c);
  char buf[4];
  usize n = unicode::encode_utf8(c, buf);
  return f.pad(Str::from_utf8_unchecked(buf, n));
}

Result debug_char(char32_t c, Formatter& f) {
  Write& w = f.sink();
  char32_t esc[10];
  usize n = unicode::escape_debug(c, true, esc);
  if (w.write_char(U'\'').is_err()) return Error{};
  for (usize i = 0; i < n; ++i)
    if (w.write_char(esc[i]).is_err()) return Error{};
  return w.write_char(U'\'');
}

Result debug_str(Str s, Formatter& f) {
  Write& w = f.sink();
  if (w.write_char(U'"').is_err()) return Error{};
  usize from = 0, i = 0;
  while (i < s.len()) {
    unsigned char b = s.byte(i);
    // Most text is plain ASCII that needs no escape: skip it without decoding.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '\'') {
      ++i;
      continue;
    }
    usize len;
    char32_t c = unicode::decode_utf8_at(s, i, len);
    char32_t esc[10];
    usize n = unicode::escape_debug(c, true, esc);
    if (n != 1 || esc[0] != c) {
      if (w.write_str(s.slice_unchecked(from, i)).is_err()) return Error{};
      for (usize k = 0; k < n; ++k)
        if (w.write_char(esc[k]).is_err()) return Error{};
      from = i + len;
    }
    i += len;
  }
  if (w.write_str(s.slice_unchecked(from, s.len())).is_err()) return Error{};
  return w.write_char(U'"');
}

} // namespace tavo::fmt
