// layer: core
// Str: a borrowed view of UTF-8 text. It owns nothing and is as cheap to pass as a pointer and a
// length. C++ strings handed to the library are taken to be UTF-8.
#pragma once

#include <string_view>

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

class Str {
 public:
  constexpr Str() noexcept : ptr_(""), len_(0) {}
  constexpr Str(const char* s) noexcept : ptr_(s), len_(std::char_traits<char>::length(s)) {}
  constexpr Str(std::string_view s) noexcept : ptr_(s.data()), len_(s.size()) {}
  /// u8"..." literals and u8string views, taken as they are (no copy, and no check: like any
  /// text handed to the library, they are taken to be UTF-8). Not constexpr: a constant
  /// expression cannot view char8_t text as char.
  Str(const char8_t* s) noexcept
      : ptr_(reinterpret_cast<const char*>(s)), len_(std::char_traits<char8_t>::length(s)) {}
  Str(std::u8string_view s) noexcept
      : ptr_(reinterpret_cast<const char*>(s.data())), len_(s.size()) {}
  // The caller vouches that [ptr, ptr+len) is valid UTF-8.
  static constexpr Str from_utf8_unchecked(const char* ptr, usize len) noexcept {
    return Str(ptr, len);
  }

  constexpr const char* data() const noexcept { return ptr_; }
  constexpr usize len() const noexcept { return len_; }
  constexpr usize size() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr bool empty() const noexcept { return len_ == 0; }
  constexpr const char* begin() const noexcept { return ptr_; }
  constexpr const char* end() const noexcept { return ptr_ + len_; }
  constexpr unsigned char byte(usize i) const noexcept {
    return static_cast<unsigned char>(ptr_[i]);
  }
  constexpr std::string_view view() const noexcept { return {ptr_, len_}; }
  constexpr operator std::string_view() const noexcept { return view(); }

  // A char boundary is the end of the text or a byte that is not a continuation byte.
  constexpr bool is_char_boundary(usize i) const noexcept {
    if (i == 0 || i == len_) return true;
    if (i > len_) return false;
    return !str::detail::is_continuation_byte(byte(i));
  }
  // Unchecked sub-slice: callers check bounds and boundaries first.
  constexpr Str slice_unchecked(usize begin, usize end) const noexcept {
    return Str(ptr_ + begin, end - begin);
  }

  friend constexpr bool operator==(Str a, Str b) noexcept { return a.view() == b.view(); }

 private:
  constexpr Str(const char* p, usize n) noexcept : ptr_(p), len_(n) {}
  const char* ptr_;
  usize len_;
};

} // namespace tavo
