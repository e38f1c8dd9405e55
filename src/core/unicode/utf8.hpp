// Small UTF-8 helpers shared inside the freestanding layer.
#pragma once

#include <tavo/str.hpp>

namespace tavo::unicode {

// Encodes a scalar value; returns the byte count (1 to 4).
inline usize encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Decodes the character starting at byte i of valid UTF-8 text; `len` receives its byte count.
// Bytes that do not form a sequence decode as U+FFFD one byte at a time, so text that is not
// UTF-8 after all never makes this read past the end.
inline char32_t decode_utf8_at(Str s, usize i, usize& len) {
  unsigned char b = s.byte(i);
  usize n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.len()) {
    len = 1;
    return b < 0x80 ? char32_t(b) : U'\uFFFD';
  }
  len = n;
  if (n == 1) return b;
  char32_t c = b & (0x7F >> n);
  for (usize k = 1; k < n; ++k) {
    unsigned char cb = s.byte(i + k);
    if ((cb & 0xC0) != 0x80) {
      len = 1;
      return U'\uFFFD';
    }
    c = (c << 6) | (cb & 0x3F);
  }
  return c;
}

// Whether a character is shown as itself in Debug output, and whether it extends the grapheme
// before it (then Debug shows it escaped when it stands first).
bool is_printable(char32_t c);
bool is_grapheme_extended(char32_t c);

// The Debug escape of a character: writes 1 to 10 characters into `out`, returns the count.
usize escape_debug(char32_t c, bool grapheme_extend_test, char32_t out[10]);

}  // namespace tavo::unicode
