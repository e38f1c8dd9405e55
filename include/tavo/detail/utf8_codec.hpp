// layer: core
// The UTF-8 codec every encoder and decoder of the library shares (the machinery of Str, String
// and the text iterators).
#pragma once

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI {

namespace str::detail {
// A UTF-8 continuation byte (10xxxxxx): one that starts no character.
constexpr bool is_continuation_byte(unsigned char b) noexcept {
  return (b & 0xC0) == 0x80;
}

// The byte count of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
constexpr usize utf8_width(unsigned char b) noexcept {
  return b < 0x80             ? 1
         : (b & 0xE0) == 0xC0 ? 2
         : (b & 0xF0) == 0xE0 ? 3
         : (b & 0xF8) == 0xF0 ? 4
                              : 0;
}

// Writes the UTF-8 form of a code point below 0x110000 (surrogates too: WTF-8 needs them) to
// out and returns its byte count, 1 to 4. Every UTF-8 encoder of the library is this one.
constexpr usize encode_utf8(char32_t c, char* out) noexcept {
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

// Decodes the sequence that starts at p, n > 0 bytes being readable there; `len` receives its
// byte count. Every UTF-8 decoder of the library is this one. A byte that starts no sequence, a
// sequence cut short by the end and a missing continuation byte decode as U+FFFD over one byte,
// so text that is not UTF-8 after all never makes this read past the end. Overlong forms and
// surrogates are not rejected: the text is valid UTF-8 (or WTF-8, whose surrogates decode).
constexpr char32_t decode_utf8(const char* p, usize n, usize& len) noexcept {
  const auto b = static_cast<unsigned char>(p[0]);
  const usize w = utf8_width(b);
  if (w == 0 || w > n) {
    len = 1;
    return b < 0x80 ? char32_t(b) : U'\uFFFD';
  }
  len = w;
  if (w == 1) return b;
  char32_t c = b & (0x7F >> w);
  for (usize k = 1; k < w; ++k) {
    const auto cb = static_cast<unsigned char>(p[k]);
    if (!is_continuation_byte(cb)) {
      len = 1;
      return U'\uFFFD';
    }
    c = (c << 6) | (cb & 0x3F);
  }
  return c;
}
} // namespace str::detail

} // namespace tavo
