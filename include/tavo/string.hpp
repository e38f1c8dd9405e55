// layer: alloc
/// \file
/// String: growable UTF-8 text, a Vec<u8> that always holds UTF-8. Every way in keeps the
/// guarantee: text comes as Str (taken to be UTF-8, as everywhere in the library), characters as
/// scalar values. Checked construction from arbitrary bytes (tavo::string::from_utf8) belongs with
/// the UTF-8 validator; from_utf8_unchecked is the seam it builds on.
///
/// A String is its Vec<u8>: the same growth rule and the same invalidation (anything that adds text
/// may reallocate and invalidates every pointer, Str and iterator into it; insert and remove shift
/// the bytes after the point; truncate and clear keep the buffer). A moved-from String is empty.
/// Positions are byte offsets; an operation given a position that is past the end or not a
/// character boundary (truncate, insert, insert_str, remove, split_off) panics with a fixed message
/// at the caller's location, as the Vec checks do.
///
/// format("..."_f, args...) expands a template into a new String.
///
/// Example (examples/doc/string.cpp):
/// \include string.cpp
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string_view>

#include <tavo/fmt.hpp>
#include <tavo/panic.hpp>
#include <tavo/str.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI {

/// Growable UTF-8 text: a Vec<u8> that always holds UTF-8 (see this file's overview for
/// invalidation and the boundary panics). Display pads the text, Debug quotes and escapes it.
class String {
 public:
  /// A String holds no pointer into itself: moving its bytes moves it.
  using tavo_trivially_relocatable = void;

  /// Empty; owns no memory.
  String() noexcept = default;
  /// A copy of the text with exactly its length as capacity.
  explicit String(Str s) : vec_(Vec<u8>::from(bytes_of(s))) {}
  /// A copy of the text with exactly its length as capacity, as String(s).
  static String from(Str s) { return String(s); }
  /// Empty, with room for exactly n bytes.
  static String with_capacity(usize n) {
    String s;
    s.vec_ = Vec<u8>::with_capacity(n);
    return s;
  }
  /// Takes over `bytes` as the text. The caller vouches that they are UTF-8; a checked form is
  /// tavo::string::from_utf8 (tavo/string/utf8.hpp).
  static String from_utf8_unchecked(Vec<u8> bytes) noexcept {
    String s;
    s.vec_ = std::move(bytes);
    return s;
  }

  /// A copy with exactly the source's length as capacity.
  String(const String&) = default;
  /// Copies other's text, keeping this buffer when it is large enough (as clone_from).
  String& operator=(const String& other) {
    if (this != &other) clone_from(other);
    return *this;
  }
  /// Takes other's buffer; other is left empty, owning no memory.
  String(String&&) noexcept = default;
  /// Takes other's buffer and frees this one's; other is left empty.
  String& operator=(String&&) noexcept = default;
  /// A copy, as the copy constructor.
  String clone() const { return *this; }
  /// @{
  /// Makes this a copy of the text, reusing this buffer; `s` may be part of this very string.
  void clone_from(const String& other) { clone_from(other.as_str()); }
  // clone_into from a string slice: truncate, overwrite the common prefix, append the rest.
  void clone_from(Str s) {
    vec_.truncate(s.len());
    std::memmove(vec_.data(), s.data(), vec_.len()); // s may be part of this very string
    vec_.extend_from_slice(bytes_of(s).subspan(vec_.len()));
  }

  // ---- size and views ------------------------------------------------------------------------
  /// @}
  /// @{
  /// The length in bytes (size() is the same).
  usize len() const noexcept { return vec_.len(); }
  usize size() const noexcept { return vec_.len(); }
  /// @}
  /// The number of bytes it has room for without reallocating.
  usize capacity() const noexcept { return vec_.capacity(); }
  /// @{
  /// Whether the text is empty (empty() is the same).
  bool is_empty() const noexcept { return vec_.is_empty(); }
  bool empty() const noexcept { return vec_.is_empty(); }
  /// @}
  /// The bytes' address: never null, and not NUL-terminated.
  const char* data() const noexcept { return reinterpret_cast<const char*>(vec_.data()); }
  /// @{
  /// The text as a Str (also by conversion), valid until the String is changed or destroyed.
  Str as_str() const noexcept { return Str::from_utf8_unchecked(data(), len()); }
  operator Str() const noexcept { return as_str(); }
  /// @}
  /// @{
  /// The text as a std::string_view (also by conversion).
  std::string_view view() const noexcept { return {data(), len()}; }
  operator std::string_view() const noexcept { return view(); }
  /// @}
  /// The text's bytes.
  std::span<const u8> as_bytes() const noexcept { return vec_.as_slice(); }
  /// The bytes themselves, giving up the text.
  /// The String is left empty.
  Vec<u8> into_bytes() && noexcept { return std::move(vec_); }
  /// The bytes, to edit in place; the caller keeps the contents UTF-8.
  Vec<u8>& as_mut_vec() noexcept { return vec_; }
  /// @{
  /// The bytes as a range (for byte loops; chars() iterates over characters).
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + len(); }

  // ---- growth --------------------------------------------------------------------------------
  /// @}
  /// Room for at least `additional` more bytes, by the growth rule; fails as Vec::reserve.
  void reserve(usize additional) { vec_.reserve(additional); }
  /// Room for exactly `additional` more bytes; fails as Vec::reserve_exact.
  void reserve_exact(usize additional) { vec_.reserve_exact(additional); }
  /// reserve(), returning the failure instead of panicking.
  Result<void, TryReserveError> try_reserve(usize additional) noexcept {
    return vec_.try_reserve(additional);
  }
  /// reserve_exact(), returning the failure instead of panicking.
  Result<void, TryReserveError> try_reserve_exact(usize additional) noexcept {
    return vec_.try_reserve_exact(additional);
  }
  /// Capacity down to the length.
  void shrink_to_fit() { vec_.shrink_to_fit(); }
  /// Capacity down to max(length, min_capacity); panics as Vec::shrink_to.
  void shrink_to(usize min_capacity) { vec_.shrink_to(min_capacity); }

  // ---- editing -------------------------------------------------------------------------------
  /// Appends the text, which may be part of this very string.
  void push_str(Str s) { vec_.extend_from_slice(bytes_of(s)); }
  /// Appends a character's UTF-8 encoding. A char32_t that is no Unicode scalar value (a
  /// surrogate, or above U+10FFFF) is appended as U+FFFD, so the text stays UTF-8.
  void push(char32_t c) {
    if (c < 0x80) {
      vec_.push(static_cast<u8>(c));
      return;
    }
    push_encoded(c);
  }
  /// Appends a template's expansion: s.push_fmt("{} of {}\n"_f, n, total). Returns nothing, as
  /// appending to a String cannot fail; a formatting operation that reports an error panics as
  /// format() does ("a formatting trait implementation returned an error: Error"). The template is
  /// expanded inline into the String, without a virtual call per piece.
  template <fmt::detail::Lit S, class... A>
  void push_fmt(fmt::Template<S> t, const A&... a);
  /// Appends the text, as push_str.
  String& operator+=(Str s) {
    push_str(s);
    return *this;
  }
  /// Appends a character, as push.
  String& operator+=(char32_t c) {
    push(c);
    return *this;
  }
  /// `a` with `b` appended.
  friend String operator+(String a, Str b) {
    a.push_str(b);
    return a;
  }

  /// Empties the text; the capacity stays.
  void clear() noexcept { vec_.clear(); }
  /// Shortens to new_len bytes; longer is a no-op. Panics at the caller's location with
  /// "assertion failed: self.is_char_boundary(new_len)" when new_len is inside a character.
  void truncate(usize new_len, TAVO_CALLER_PARAMS) {
    if (new_len >= len()) return;
    if (!as_str().is_char_boundary(new_len))
      panicking::panic("assertion failed: self.is_char_boundary(new_len)", TAVO_CALLER);
    vec_.truncate(new_len);
  }
  /// Removes and returns the last character.
  TAVO_API std::optional<char32_t> pop() noexcept;
  /// Removes and returns the character starting at byte idx. Panics at the caller's location with
  /// "cannot remove a char from the end of a string" when idx is the length, and with the slicing
  /// message ("byte index {} is out of bounds of `{}`", or "byte index {} is not a char boundary;
  /// ...") when idx is past the end or inside a character.
  char32_t remove(usize idx, TAVO_CALLER_PARAMS) { return remove_at(idx, TAVO_CALLER); }
  /// Inserts a character at byte idx (a char32_t that is no scalar value as U+FFFD). Panics at the
  /// caller's location with "assertion failed: self.is_char_boundary(idx)" when idx is past the end
  /// or inside a character.
  void insert(usize idx, char32_t c, TAVO_CALLER_PARAMS) { insert_char_at(idx, c, TAVO_CALLER); }
  /// Inserts text at byte idx (the text may be part of this very string). Panics as insert().
  void insert_str(usize idx, Str s, TAVO_CALLER_PARAMS) { insert_str_at(idx, s, TAVO_CALLER); }
  /// Keeps [0, at) and returns [at, len). Panics at the caller's location with
  /// "assertion failed: self.is_char_boundary(at)" when at is past the end or inside a character.
  String split_off(usize at, TAVO_CALLER_PARAMS) { return split_off_at(at, TAVO_CALLER); }

  // ---- comparison and formatting -------------------------------------------------------------
  /// @{
  /// Byte-wise equality with a String or a Str.
  friend bool operator==(const String& a, const String& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const String& a, Str b) noexcept { return a.view() == b.view(); }
  /// @}
  /// @{
  /// Byte-wise (and so code point) order against a String or a Str.
  friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const String& a, Str b) noexcept {
    return a.view() <=> b.view();
  }
  /// @}
  /// Display: the text, padded and truncated by the placeholder's width and precision.
  fmt::Result fmt_display(fmt::Formatter& f) const { return f.pad(as_str()); }
  /// Debug: the text quoted and escaped, `"a\tb"`.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return fmt::debug_str(as_str(), f); }

 private:
  static std::span<const u8> bytes_of(Str s) noexcept {
    return {reinterpret_cast<const u8*>(s.data()), s.len()};
  }
  TAVO_API void push_encoded(char32_t c);
  TAVO_API char32_t remove_at(usize idx, const Location& loc);
  TAVO_API void insert_char_at(usize idx, char32_t c, const Location& loc);
  TAVO_API void insert_str_at(usize idx, Str s, const Location& loc);
  TAVO_API String split_off_at(usize at, const Location& loc);
  void insert_bytes(usize idx, Str s);

  Vec<u8> vec_;
};

/// `s` repeated n times, with exactly len * n bytes of capacity ("capacity overflow" when that
/// overflows); n = 0 allocates nothing.
inline String repeat(Str s, usize n) {
  return String::from_utf8_unchecked(
      Vec<u8>::repeat(std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.len()), n));
}

/// The sink that appends to a String. write_str reserves by the growth rule and appends;
/// write_char appends one byte for ASCII (growing only when full), else the UTF-8 bytes. It never
/// fails.
class TAVO_API StringWriter final : public fmt::Write {
 public:
  /// The sink appends to `s`, which must outlive it.
  explicit StringWriter(String& s) noexcept : s_(&s) {}
  /// Appends `s`.
  fmt::Result write_str(Str s) override;
  /// Appends `c`'s UTF-8 bytes.
  fmt::Result write_char(char32_t c) override;

 private:
  String* s_;
};

namespace detail {
// The panic of a formatting operation that reported an error while writing into a String
// (format(), String::push_fmt); it names the library's location, as format() always has.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void format_trait_failed();
} // namespace detail

template <fmt::detail::Lit S, class... A>
void String::push_fmt(fmt::Template<S> t, const A&... a) {
  StringWriter w(*this);
  if (fmt::write_to(w, t, a...).is_err()) [[unlikely]]
    detail::format_trait_failed();
}

namespace fmt {
/// The capacity format() starts with: the pieces' total length L; with arguments, 0 when the first
/// piece is empty and L < 16, else 2L (0 if that overflows).
TAVO_API usize estimated_capacity(const Arguments& args) noexcept;

/// Writes a template onto the end of a String.
/// Fails only when a formatting operation does.
template <detail::Lit S, class... A>
Result write_to(String& s, Template<S> t, const A&... a) {
  StringWriter w(s);
  return write_to(static_cast<Write&>(w), t, a...);
}
} // namespace fmt

/// @{
/// Expands a template into a new String. A formatting operation that reports an error panics with
/// "a formatting trait implementation returned an error".
TAVO_API String format(const fmt::Arguments& args);
template <fmt::detail::Lit S, class... A>
String format(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  return format(b.arguments());
}
/// @}

/// A value's Display output as a String.
template <class T>
requires fmt::detail::HasDisplay<T> String to_string(const T& v) {
  using namespace literals;
  return format("{}"_f, v);
}

} // namespace tavo
