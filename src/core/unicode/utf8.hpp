// Small UTF-8 helpers shared inside the freestanding layer.
#pragma once

#include <tavo/fmt.hpp>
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
  usize n = b < 0x80             ? 1
            : (b & 0xE0) == 0xC0 ? 2
            : (b & 0xF0) == 0xE0 ? 3
            : (b & 0xF8) == 0xF0 ? 4
                                 : 0;
  if (n == 0 || i + n > s.len()) {
    len = 1;
    return b < 0x80 ? char32_t(b) : U'\uFFFD';
  }
  len = n;
  if (n == 1) return b;
  char32_t c = b & (0x7F >> n);
  for (usize k = 1; k < n; ++k) {
    unsigned char cb = s.byte(i + k);
    if (!str::detail::is_continuation_byte(cb)) {
      len = 1;
      return U'\uFFFD';
    }
    c = (c << 6) | (cb & 0x3F);
  }
  return c;
}

// The inside of a string's Debug form (no quotes): characters whose Debug escape is not the
// character itself are written escaped, runs that need none in one write_str.
fmt::Result write_debug_escaped(Str s, fmt::Write& w);

} // namespace tavo::unicode
