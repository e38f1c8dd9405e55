// layer: alloc
// String: growable UTF-8 text, a Vec<u8> that always holds UTF-8. Every way in keeps the
// guarantee: text comes as Str (taken to be UTF-8, as everywhere in the library), characters as
// scalar values. Checked construction from arbitrary bytes (String::from_utf8) belongs with the
// UTF-8 validator; from_utf8_unchecked is the seam it builds on.
//
// A String is its Vec<u8>: the same growth rule and the same invalidation (anything that adds text
// may reallocate and invalidates every pointer, Str and iterator into it; insert and remove shift
// the bytes after the point; truncate and clear keep the buffer). A moved-from String is empty.
// Positions are byte offsets; an operation given a position that is past the end or not a
// character boundary (truncate, insert, insert_str, remove, split_off) panics with a fixed message
// at the caller's location, as the Vec checks do.
//
// format("..."_f, args...) expands a template into a new String.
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

class String {
 public:
  using tavo_trivially_relocatable = void;

  // Empty; owns no memory.
  String() noexcept = default;
  // A copy of the text with exactly its length as capacity.
  explicit String(Str s) : vec_(Vec<u8>::from(bytes_of(s))) {}
  static String from(Str s) { return String(s); }
  static String with_capacity(usize n) {
    String s;
    s.vec_ = Vec<u8>::with_capacity(n);
    return s;
  }
  // The caller vouches that `bytes` is UTF-8.
  static String from_utf8_unchecked(Vec<u8> bytes) noexcept {
    String s;
    s.vec_ = std::move(bytes);
    return s;
  }

  // A copy has exactly the source's length as capacity; copy-assignment (clone_from) keeps the
  // destination's buffer when it is large enough.
  String(const String&) = default;
  String& operator=(const String& other) {
    if (this != &other) clone_from(other);
    return *this;
  }
  String(String&&) noexcept = default;
  String& operator=(String&&) noexcept = default;
  String clone() const { return *this; }
  void clone_from(const String& other) { clone_from(other.as_str()); }
  // clone_into from a string slice: truncate, overwrite the common prefix, append the rest.
  void clone_from(Str s) {
    vec_.truncate(s.len());
    std::memmove(vec_.data(), s.data(), vec_.len()); // s may be part of this very string
    vec_.extend_from_slice(bytes_of(s).subspan(vec_.len()));
  }

  // ---- size and views ------------------------------------------------------------------------
  usize len() const noexcept { return vec_.len(); }
  usize size() const noexcept { return vec_.len(); }
  usize capacity() const noexcept { return vec_.capacity(); }
  bool is_empty() const noexcept { return vec_.is_empty(); }
  bool empty() const noexcept { return vec_.is_empty(); }
  // Not NUL-terminated; never null.
  const char* data() const noexcept { return reinterpret_cast<const char*>(vec_.data()); }
  Str as_str() const noexcept { return Str::from_utf8_unchecked(data(), len()); }
  operator Str() const noexcept { return as_str(); }
  std::string_view view() const noexcept { return {data(), len()}; }
  operator std::string_view() const noexcept { return view(); }
  std::span<const u8> as_bytes() const noexcept { return vec_.as_slice(); }
  // The bytes themselves, giving up the text.
  Vec<u8> into_bytes() && noexcept { return std::move(vec_); }
  // The caller keeps the contents UTF-8.
  Vec<u8>& as_mut_vec() noexcept { return vec_; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + len(); }

  // ---- growth --------------------------------------------------------------------------------
  void reserve(usize additional) { vec_.reserve(additional); }
  void reserve_exact(usize additional) { vec_.reserve_exact(additional); }
  Result<void, TryReserveError> try_reserve(usize additional) noexcept {
    return vec_.try_reserve(additional);
  }
  Result<void, TryReserveError> try_reserve_exact(usize additional) noexcept {
    return vec_.try_reserve_exact(additional);
  }
  void shrink_to_fit() { vec_.shrink_to_fit(); }
  void shrink_to(usize min_capacity) { vec_.shrink_to(min_capacity); }

  // ---- editing -------------------------------------------------------------------------------
  void push_str(Str s) { vec_.extend_from_slice(bytes_of(s)); }
  // Appends a character's UTF-8 encoding. A char32_t that is no Unicode scalar value (a
  // surrogate, or above U+10FFFF) is appended as U+FFFD, so the text stays UTF-8.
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
  String& operator+=(Str s) {
    push_str(s);
    return *this;
  }
  String& operator+=(char32_t c) {
    push(c);
    return *this;
  }
  friend String operator+(String a, Str b) {
    a.push_str(b);
    return a;
  }

  void clear() noexcept { vec_.clear(); }
  // Shortens to new_len bytes, which must be a character boundary; longer is a no-op.
  void truncate(usize new_len, TAVO_CALLER_PARAMS) {
    if (new_len >= len()) return;
    if (!as_str().is_char_boundary(new_len))
      panicking::panic("assertion failed: self.is_char_boundary(new_len)", TAVO_CALLER);
    vec_.truncate(new_len);
  }
  // Removes and returns the last character.
  TAVO_API std::optional<char32_t> pop() noexcept;
  // Removes and returns the character starting at byte idx.
  char32_t remove(usize idx, TAVO_CALLER_PARAMS) { return remove_at(idx, TAVO_CALLER); }
  // Inserts at byte idx, which must be a character boundary.
  void insert(usize idx, char32_t c, TAVO_CALLER_PARAMS) { insert_char_at(idx, c, TAVO_CALLER); }
  void insert_str(usize idx, Str s, TAVO_CALLER_PARAMS) { insert_str_at(idx, s, TAVO_CALLER); }
  // Keeps [0, at) and returns [at, len); at must be a character boundary.
  String split_off(usize at, TAVO_CALLER_PARAMS) { return split_off_at(at, TAVO_CALLER); }

  // ---- comparison and formatting -------------------------------------------------------------
  friend bool operator==(const String& a, const String& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const String& a, Str b) noexcept { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const String& a, const String& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const String& a, Str b) noexcept {
    return a.view() <=> b.view();
  }
  // Display pads the text; Debug quotes and escapes it.
  fmt::Result fmt_display(fmt::Formatter& f) const { return f.pad(as_str()); }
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

// `s` repeated n times, with exactly len * n bytes of capacity ("capacity overflow" when that
// overflows); n = 0 allocates nothing.
inline String repeat(Str s, usize n) {
  return String::from_utf8_unchecked(
      Vec<u8>::repeat(std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.len()), n));
}

// The sink that appends to a String. write_str reserves by the growth rule and appends;
// write_char appends one byte for ASCII (growing only when full), else the UTF-8 bytes. It never
// fails.
class TAVO_API StringWriter final : public fmt::Write {
 public:
  explicit StringWriter(String& s) noexcept : s_(&s) {}
  fmt::Result write_str(Str s) override;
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
// The capacity format() starts with: the pieces' total length L; with arguments, 0 when the first
// piece is empty and L < 16, else 2L (0 if that overflows).
TAVO_API usize estimated_capacity(const Arguments& args) noexcept;

// Writes a template onto the end of a String.
template <detail::Lit S, class... A>
Result write_to(String& s, Template<S> t, const A&... a) {
  StringWriter w(s);
  return write_to(static_cast<Write&>(w), t, a...);
}
} // namespace fmt

// Expands a template into a new String. A formatting operation that reports an error panics with
// "a formatting trait implementation returned an error".
TAVO_API String format(const fmt::Arguments& args);
template <fmt::detail::Lit S, class... A>
String format(fmt::Template<S>, const A&... a) {
  auto b = fmt::Template<S>::bind(a...);
  return format(b.arguments());
}

// A value's Display output as a String.
template <class T>
requires fmt::detail::HasDisplay<T> String to_string(const T& v) {
  using namespace literals;
  return format("{}"_f, v);
}

} // namespace tavo
