// layer: core
/// \file
/// Str: a borrowed view of UTF-8 text. It owns nothing and is as cheap to pass as a pointer and a
/// length. C++ strings handed to the library are taken to be UTF-8.
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
#pragma once

#include <string_view>

#include <tavo/config.hpp>
#include <tavo/detail/utf8_codec.hpp>

namespace tavo::inline TAVO_ABI {

/// A borrowed view of UTF-8 text: a pointer and a length, owning nothing. It stays valid as long as
/// the text it views; a Str of a String is invalidated by anything that changes that String. The
/// operations on text (search, split, trim, iterate) are in tavo/str/ops.hpp, tavo/str/iter.hpp and
/// their neighbours; Display and Debug in the format engine.
class Str {
 public:
  /// The empty text (never a null pointer).
  constexpr Str() noexcept : ptr_(""), len_(0) {}
  /// A view of a NUL-terminated C string, without its NUL; `s` is taken to be UTF-8.
  constexpr Str(const char* s) noexcept : ptr_(s), len_(std::char_traits<char>::length(s)) {}
  /// A view of the string_view's characters, taken to be UTF-8.
  constexpr Str(std::string_view s) noexcept : ptr_(s.data()), len_(s.size()) {}
  /// u8"..." literals and u8string views, taken as they are (no copy, and no check: like any
  /// text handed to the library, they are taken to be UTF-8). Not constexpr: a constant
  /// expression cannot view char8_t text as char.
  Str(const char8_t* s) noexcept
      : ptr_(reinterpret_cast<const char*>(s)), len_(std::char_traits<char8_t>::length(s)) {}
  /// A view of a std::u8string_view's characters.
  Str(std::u8string_view s) noexcept
      : ptr_(reinterpret_cast<const char*>(s.data())), len_(s.size()) {}
  /// A view of [ptr, ptr+len). The caller vouches that it is valid UTF-8; checked forms are
  /// str::from_utf8 (tavo/str/utf8.hpp).
  static constexpr Str from_utf8_unchecked(const char* ptr, usize len) noexcept {
    return Str(ptr, len);
  }

  /// The first byte's address (never null; not NUL-terminated).
  constexpr const char* data() const noexcept { return ptr_; }
  /// @{
  /// The length in bytes (size() is the same).
  constexpr usize len() const noexcept { return len_; }
  constexpr usize size() const noexcept { return len_; }
  /// @}
  /// @{
  /// Whether the text is empty (empty() is the same).
  constexpr bool is_empty() const noexcept { return len_ == 0; }
  constexpr bool empty() const noexcept { return len_ == 0; }
  /// @}
  /// @{
  /// The bytes as a range (chars() in tavo/str/iter.hpp iterates over characters).
  constexpr const char* begin() const noexcept { return ptr_; }
  constexpr const char* end() const noexcept { return ptr_ + len_; }
  /// @}
  /// The byte at `i`, unchecked: `i` must be below len().
  constexpr unsigned char byte(usize i) const noexcept {
    return static_cast<unsigned char>(ptr_[i]);
  }
  /// @{
  /// The text as a std::string_view (also by conversion).
  constexpr std::string_view view() const noexcept { return {ptr_, len_}; }
  constexpr operator std::string_view() const noexcept { return view(); }
  /// @}

  /// Whether byte position `i` is a character boundary: 0, the length, or a position within the
  /// text whose byte is not a continuation byte. False past the end.
  constexpr bool is_char_boundary(usize i) const noexcept {
    if (i == 0 || i == len_) return true;
    if (i > len_) return false;
    return !str::detail::is_continuation_byte(byte(i));
  }
  /// The text [begin, end), unchecked: callers check bounds and boundaries first (str::get and the
  /// slicing operations of tavo/str/ops.hpp check them).
  constexpr Str slice_unchecked(usize begin, usize end) const noexcept {
    return Str(ptr_ + begin, end - begin);
  }

  /// Byte-wise equality.
  friend constexpr bool operator==(Str a, Str b) noexcept { return a.view() == b.view(); }

 private:
  constexpr Str(const char* p, usize n) noexcept : ptr_(p), len_(n) {}
  const char* ptr_;
  usize len_;
};

} // namespace tavo
