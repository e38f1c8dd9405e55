// layer: core
// Str: a borrowed view of UTF-8 text. It owns nothing and is as cheap to pass as a pointer and a
// length. C++ strings handed to the library are taken to be UTF-8.
#pragma once

#include <string_view>

#include <tavo/config.hpp>

namespace tavo {

namespace str::detail {
// A UTF-8 continuation byte (10xxxxxx): one that starts no character.
constexpr bool is_continuation_byte(unsigned char b) noexcept {
  return (b & 0xC0) == 0x80;
}
} // namespace str::detail

class Str {
 public:
  constexpr Str() noexcept : ptr_(""), len_(0) {}
  constexpr Str(const char* s) noexcept : ptr_(s), len_(std::char_traits<char>::length(s)) {}
  constexpr Str(std::string_view s) noexcept : ptr_(s.data()), len_(s.size()) {}
  // The caller vouches that [ptr, ptr+len) is valid UTF-8.
  static constexpr Str from_utf8_unchecked(const char* ptr, usize len) noexcept {
    return Str(ptr, len);
  }

  constexpr const char* data() const noexcept { return ptr_; }
  constexpr usize len() const noexcept { return len_; }
  constexpr usize size() const noexcept { return len_; }
  constexpr bool is_empty() const noexcept { return len_ == 0; }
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
