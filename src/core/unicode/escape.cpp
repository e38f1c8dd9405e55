// The Debug escape of characters, and a coarse printable / grapheme-extend classification.
// The classification covers the control and format characters and the common combining marks;
// the generated Unicode property tables take its place.
#include "core/unicode/utf8.hpp"

namespace tavo::unicode {

bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if (c == 0xAD) return false;
  if (c >= 0x200B && c <= 0x200F) return false;
  if (c >= 0x2028 && c <= 0x202E) return false;
  if (c >= 0x2060 && c <= 0x206F) return false;
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFB) || c == 0xFFFE || c == 0xFFFF) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use
  if (c >= 0xE0000 && c < 0xE0100) return false;
  if (c >= 0xE01F0) return false;
  return true;
}

bool is_grapheme_extended(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) ||
         c == 0x200C || (c >= 0x20D0 && c <= 0x20F0) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xE0100 && c <= 0xE01EF);
}

usize escape_debug(char32_t c, bool grapheme_extend_test, char32_t out[10]) {
  switch (c) {
    case U'\t': out[0] = U'\\', out[1] = U't'; return 2;
    case U'\r': out[0] = U'\\', out[1] = U'r'; return 2;
    case U'\n': out[0] = U'\\', out[1] = U'n'; return 2;
    case U'\\': case U'\'': case U'"': out[0] = U'\\', out[1] = c; return 2;
    default: break;
  }
  if (!(grapheme_extend_test && is_grapheme_extended(c)) && is_printable(c)) {
    out[0] = c;
    return 1;
  }
  // \u{...} with the minimal number of lower-case hex digits.
  static constexpr char HEX[] = "0123456789abcdef";
  usize n = 0;
  out[n++] = U'\\';
  out[n++] = U'u';
  out[n++] = U'{';
  int top = 0;
  for (int bit = 20; bit >= 0; bit -= 4)
    if ((c | 1) >> bit) {
      top = bit / 4;
      break;
    }
  for (int d = top; d >= 0; --d) out[n++] = static_cast<char32_t>(HEX[(c >> (4 * d)) & 0xF]);
  out[n++] = U'}';
  return n;
}

}  // namespace tavo::unicode
