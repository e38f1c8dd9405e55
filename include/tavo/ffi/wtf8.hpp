// layer: alloc
/// \file
/// \brief WTF-8 strings: `Wtf8Buf` (owned), `Wtf8` (borrowed) and `CodePoint`.
///
/// WTF-8 is UTF-8 generalised to also hold lone surrogates (U+D800 to U+DFFF, three bytes each),
/// the form 16-bit native strings take without loss. A lead surrogate followed by a trail
/// surrogate is always stored as the one supplementary character they make. Debug shows
/// surrogates as `\u{d800}`; Display shows each as U+FFFD. Slicing at a position that is not a
/// code point boundary panics.
///
/// Example (examples/doc/ffi_strings.cpp):
/// \include ffi_strings.cpp
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>

#include <tavo/iter.hpp>
#include <tavo/result.hpp>
#include <tavo/str.hpp>
#include <tavo/string.hpp>
#include <tavo/string/utf8.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::ffi {

/// A Unicode code point: a scalar value or a surrogate (0 to 0x10FFFF).
class CodePoint {
 public:
  /// The code point `v`, or none above 0x10FFFF.
  static constexpr std::optional<CodePoint> from_u32(std::uint32_t v) noexcept {
    if (v > 0x10FFFF) return std::nullopt;
    return CodePoint(v);
  }
  /// The code point of a character.
  static constexpr CodePoint from_char(char32_t c) noexcept { return CodePoint(c); }
  /// The code point `v`; the caller vouches that it is at most 0x10FFFF.
  static constexpr CodePoint from_u32_unchecked(std::uint32_t v) noexcept { return CodePoint(v); }
  /// The number.
  constexpr std::uint32_t to_u32() const noexcept { return v_; }
  /// Whether it is a surrogate (U+D800 to U+DFFF).
  constexpr bool is_surrogate() const noexcept { return v_ >= 0xD800 && v_ <= 0xDFFF; }
  /// The character, or none for a surrogate.
  constexpr std::optional<char32_t> to_char() const noexcept {
    if (is_surrogate()) return std::nullopt;
    return char32_t(v_);
  }
  /// The character, or U+FFFD for a surrogate.
  constexpr char32_t to_char_lossy() const noexcept {
    return is_surrogate() ? U'\uFFFD' : char32_t(v_);
  }
  /// The same number.
  friend constexpr bool operator==(CodePoint, CodePoint) noexcept = default;
  /// Ordered by number.
  friend constexpr std::strong_ordering operator<=>(CodePoint, CodePoint) noexcept = default;
  /// `U+0041`.
  TAVO_API friend fmt::Result fmt_debug(const CodePoint& c, fmt::Formatter& f);

 private:
  explicit constexpr CodePoint(std::uint32_t v) noexcept : v_(v) {}
  std::uint32_t v_;
};

class Wtf8Buf;

/// Borrowed WTF-8 bytes; a trivially copyable view, valid as long as the bytes.
class Wtf8 {
 public:
  /// Empty.
  constexpr Wtf8() noexcept : p_(""), n_(0) {}
  /// UTF-8 is WTF-8.
  constexpr Wtf8(Str s) noexcept : p_(s.data()), n_(s.len()) {}
  /// \copydoc Wtf8(Str)
  static Wtf8 from_str(Str s) noexcept { return Wtf8(s); }
  /// The bytes as they are; the caller vouches that they are WTF-8.
  static Wtf8 from_bytes_unchecked(std::span<const u8> b) noexcept {
    return Wtf8(reinterpret_cast<const char*>(b.data()), b.size());
  }

  /// The bytes.
  std::span<const u8> as_bytes() const noexcept { return {reinterpret_cast<const u8*>(p_), n_}; }
  /// The number of bytes.
  usize len() const noexcept { return n_; }
  /// Whether there are no bytes.
  bool is_empty() const noexcept { return n_ == 0; }
  /// The byte at `pos` when it is ASCII; none otherwise, or past the end.
  std::optional<u8> ascii_byte_at(usize pos) const noexcept {
    if (pos >= n_ || static_cast<u8>(p_[pos]) >= 0x80) return std::nullopt;
    return static_cast<u8>(p_[pos]);
  }
  /// Whether a code point starts at `index` (the end counts; past it does not).
  bool is_code_point_boundary(usize index) const noexcept {
    if (index == n_) return true;
    if (index > n_) return false;
    return !str::detail::is_continuation_byte(static_cast<u8>(p_[index]));
  }

  /// The bytes [begin, end). Panics at the caller's position with "assertion failed: begin <= end"
  /// or "index {} and/or {} in `{:?}` do not lie on character boundary".
  Wtf8 slice(usize begin, usize end, TAVO_CALLER_PARAMS) const {
    return slice_at(begin, end, TAVO_CALLER);
  }
  /// The bytes [begin, len), with `slice`'s panics.
  Wtf8 slice_from(usize begin, TAVO_CALLER_PARAMS) const {
    return slice_at(begin, n_, TAVO_CALLER);
  }
  /// The bytes [0, end), with `slice`'s panics.
  Wtf8 slice_to(usize end, TAVO_CALLER_PARAMS) const { return slice_at(0, end, TAVO_CALLER); }

  /// The code points in order (see `Wtf8::CodePoints`).
  class CodePoints;
  /// The code points in order, surrogates included.
  CodePoints code_points() const noexcept;
  /// The position of the first surrogate at or after `from`, if any.
  TAVO_API std::optional<usize> next_surrogate(usize from) const noexcept;

  /// The text, when there is no surrogate.
  std::optional<Str> to_str() const noexcept {
    if (next_surrogate(0)) return std::nullopt;
    return Str::from_utf8_unchecked(p_, n_);
  }
  /// Borrowed when there is no surrogate; else a copy with U+FFFD for each.
  TAVO_API string::CowStr to_string_lossy() const;
  /// An owned copy.
  Wtf8Buf to_owned() const;

  /// The same bytes.
  friend bool operator==(Wtf8 a, Wtf8 b) noexcept { return a.view() == b.view(); }
  /// Ordered bytewise.
  friend std::strong_ordering operator<=>(Wtf8 a, Wtf8 b) noexcept { return a.view() <=> b.view(); }

  /// Quoted and escaped; a surrogate as `\u{d800}`.
  TAVO_API friend fmt::Result fmt_debug(const Wtf8& s, fmt::Formatter& f);
  /// The text, each surrogate as U+FFFD.
  TAVO_API friend fmt::Result fmt_display(const Wtf8& s, fmt::Formatter& f);

 private:
  constexpr Wtf8(const char* p, usize n) noexcept : p_(p), n_(n) {}
  TAVO_API Wtf8 slice_at(usize begin, usize end, const Location& loc) const;
  std::string_view view() const noexcept { return {p_, n_}; }
  const char* p_;
  usize n_;
};

/// The code points of a `Wtf8` in order, surrogates included.
class Wtf8::CodePoints : public iter::NextRange<Wtf8::CodePoints, CodePoint> {
 public:
  /// Over `s`, whose bytes must outlive it.
  explicit CodePoints(Wtf8 s) noexcept : rest_(s) {}
  /// The next code point, or none at the end.
  TAVO_API std::optional<CodePoint> next() noexcept;

 private:
  Wtf8 rest_;
};
inline Wtf8::CodePoints Wtf8::code_points() const noexcept {
  return CodePoints(*this);
}

/// Owned WTF-8 bytes in a growable vector. A moved-from one is empty.
class Wtf8Buf {
 public:
  /// The library's containers may move it with a byte copy.
  using tavo_trivially_relocatable = void;

  /// Empty; owns no memory.
  Wtf8Buf() noexcept = default;
  /// Empty, with room for `n` bytes.
  static Wtf8Buf with_capacity(usize n) {
    Wtf8Buf b;
    b.bytes_ = Vec<u8>::with_capacity(n);
    return b;
  }
  /// A copy of the text.
  static Wtf8Buf from_str(Str s) {
    Wtf8Buf b;
    b.push_str(s);
    return b;
  }
  /// Takes the string's memory over.
  static Wtf8Buf from_string(String s) noexcept {
    Wtf8Buf b;
    b.bytes_ = std::move(s).into_bytes();
    return b;
  }
  /// From 16-bit units: pairs become supplementary characters, unpaired surrogates stay as they
  /// are.
  TAVO_API static Wtf8Buf from_wide(std::span<const char16_t> units);

  /// The bytes, borrowed; invalidated by any change to this buffer.
  Wtf8 as_slice() const noexcept { return Wtf8::from_bytes_unchecked(bytes_.as_slice()); }
  /// \copydoc as_slice
  operator Wtf8() const noexcept { return as_slice(); }
  /// The number of bytes.
  usize len() const noexcept { return bytes_.len(); }
  /// Whether there are no bytes.
  bool is_empty() const noexcept { return bytes_.is_empty(); }
  /// How many bytes fit without reallocating.
  usize capacity() const noexcept { return bytes_.capacity(); }
  /// Room for `n` more bytes, by the growth rule.
  void reserve(usize n) { bytes_.reserve(n); }
  /// Room for exactly `n` more bytes.
  void reserve_exact(usize n) { bytes_.reserve_exact(n); }
  /// Shrinks the memory to the length.
  void shrink_to_fit() { bytes_.shrink_to_fit(); }
  /// Removes every byte, keeping the memory.
  void clear() noexcept { bytes_.clear(); }

  /// Encodes the code point by the UTF-8 bit layout (surrogates included), without joining a trail
  /// surrogate to a lead surrogate before it.
  TAVO_API void push_code_point_unchecked(std::uint32_t c);
  /// Appends a character.
  void push_char(char32_t c) { push_code_point_unchecked(std::uint32_t(c)); }
  /// Appends text.
  void push_str(Str s) {
    bytes_.extend_from_slice(std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.len()));
  }
  /// Appends a code point, joining a trail surrogate to a lead surrogate at the end into one
  /// character.
  TAVO_API void push(CodePoint c);
  /// Appends WTF-8, joining a trail surrogate at its start to a lead surrogate at the end.
  TAVO_API void push_wtf8(Wtf8 s);
  /// Shortens to `new_len` bytes, which must be a code point boundary; panics at the caller's
  /// position with "assertion failed: is_code_point_boundary(self, new_len)" otherwise.
  void truncate(usize new_len, TAVO_CALLER_PARAMS) { truncate_at(new_len, TAVO_CALLER); }

  /// The text when there is no surrogate (reusing the memory); else this buffer back.
  TAVO_API tavo::Result<String, Wtf8Buf> into_string() &&;
  /// The text, each surrogate replaced by U+FFFD in place.
  TAVO_API String into_string_lossy() &&;
  /// The bytes, taken out.
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }

  /// The same bytes.
  friend bool operator==(const Wtf8Buf& a, const Wtf8Buf& b) noexcept {
    return a.as_slice() == b.as_slice();
  }
  /// As `Wtf8`'s Debug form.
  friend fmt::Result fmt_debug(const Wtf8Buf& s, fmt::Formatter& f) {
    return fmt_debug(s.as_slice(), f);
  }
  /// As `Wtf8`'s Display.
  friend fmt::Result fmt_display(const Wtf8Buf& s, fmt::Formatter& f) {
    return fmt_display(s.as_slice(), f);
  }

 private:
  TAVO_API void truncate_at(usize new_len, const Location& loc);
  Vec<u8> bytes_;
};

inline Wtf8Buf Wtf8::to_owned() const {
  Wtf8Buf b = Wtf8Buf::with_capacity(n_);
  b.push_wtf8(*this);
  return b;
}

} // namespace tavo::ffi
