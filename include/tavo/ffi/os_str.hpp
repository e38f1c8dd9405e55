// layer: alloc
/// \file
/// \brief OS strings: `OsStr` (borrowed) and `OsString` (owned).
///
/// What the system uses for names, arguments and environment entries is, here, any byte string,
/// with no encoding promised. `OsStr` borrows the bytes, `OsString` owns them in a growable
/// vector; both compare and order as byte strings. Nothing here calls the system. Display shows
/// the bytes lossily (one U+FFFD per broken sequence; width and fill only apply when all of it is
/// UTF-8); Debug quotes and escapes them, broken bytes as upper-case `\xNN`.
///
/// Example (examples/doc/ffi_strings.cpp):
/// \include ffi_strings.cpp
#pragma once

#include <compare>
#include <optional>
#include <span>
#include <string_view>

#include <tavo/boxed.hpp>
#include <tavo/result.hpp>
#include <tavo/str.hpp>
#include <tavo/string.hpp>
#include <tavo/string/utf8.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::ffi {

class OsString;

/// A borrowed OS string: any bytes, valid as long as they are; a trivially copyable view.
class OsStr {
 public:
  /// Empty.
  constexpr OsStr() noexcept : p_(""), n_(0) {}
  /// Text is a valid OS string as it is.
  constexpr OsStr(Str s) noexcept : p_(s.data()), n_(s.len()) {}
  /// The bytes of a NUL-terminated text, without the NUL.
  constexpr OsStr(const char* s) noexcept : OsStr(Str(s)) {}
  /// The bytes of `s`.
  constexpr OsStr(std::string_view s) noexcept : p_(s.data()), n_(s.size()) {}
  /// u8"..." text, as Str takes it (no copy, no check).
  OsStr(const char8_t* s) noexcept : OsStr(Str(s)) {}
  /// A u8string view, as Str takes it.
  OsStr(std::u8string_view s) noexcept : OsStr(Str(s)) {}
  /// The bytes of `b`.
  static OsStr from_bytes(std::span<const u8> b) noexcept {
    return OsStr(reinterpret_cast<const char*>(b.data()), b.size());
  }

  /// The bytes.
  std::span<const u8> as_bytes() const noexcept { return {reinterpret_cast<const u8*>(p_), n_}; }
  /// The first byte (not NUL-terminated).
  const char* data() const noexcept { return p_; }
  /// The number of bytes.
  constexpr usize len() const noexcept { return n_; }
  /// Whether there are no bytes.
  constexpr bool is_empty() const noexcept { return n_ == 0; }
  /// The bytes as a `std::string_view`.
  constexpr std::string_view view() const noexcept { return {p_, n_}; }
  /// The bytes [begin, end); the caller keeps them in range.
  constexpr OsStr slice_unchecked(usize begin, usize end) const noexcept {
    return OsStr(p_ + begin, end - begin);
  }

  /// The text, when the bytes are UTF-8.
  TAVO_API std::optional<Str> to_str() const noexcept;
  /// Borrowed when the bytes are UTF-8; else a copy with U+FFFD for each broken sequence.
  string::CowStr to_string_lossy() const { return string::from_utf8_lossy(as_bytes()); }
  /// An owned copy.
  OsString to_os_string() const;
  /// Makes `target` a copy of these bytes, reusing its memory.
  void clone_into(OsString& target) const;

  /// Whether every byte is ASCII (tested a word at a time).
  TAVO_API bool is_ascii() const noexcept;
  /// A copy with the ASCII letters lowered.
  OsString to_ascii_lowercase() const;
  /// A copy with the ASCII letters raised.
  OsString to_ascii_uppercase() const;
  /// Equal when ASCII letters are compared without case.
  TAVO_API bool eq_ignore_ascii_case(OsStr other) const noexcept;

  /// The same bytes.
  friend constexpr bool operator==(OsStr a, OsStr b) noexcept { return a.view() == b.view(); }
  /// Ordered bytewise.
  friend constexpr std::strong_ordering operator<=>(OsStr a, OsStr b) noexcept {
    return a.view() <=> b.view();
  }

  /// The bytes lossily (width and fill only when all of it is UTF-8).
  TAVO_API friend fmt::Result fmt_display(const OsStr& s, fmt::Formatter& f);
  /// Quoted and escaped, broken bytes as upper-case `\xNN`: `"a\xFFb"`.
  TAVO_API friend fmt::Result fmt_debug(const OsStr& s, fmt::Formatter& f);

 private:
  constexpr OsStr(const char* p, usize n) noexcept : p_(p), n_(n) {}
  const char* p_;
  usize n_;
};

/// An owned OS string: any bytes in a growable vector. A moved-from one is empty.
class OsString {
 public:
  /// The library's containers may move it with a byte copy.
  using tavo_trivially_relocatable = void;

  /// Empty; owns no memory.
  OsString() noexcept = default;
  /// A copy of the bytes (any text is an OS string).
  explicit OsString(OsStr s) : inner_(Vec<u8>::from(s.as_bytes())) {}
  /// A copy of the text's bytes.
  static OsString from_str(Str s) { return OsString(OsStr(s)); }
  /// Takes the string's memory over, without copying.
  explicit OsString(String s) noexcept : inner_(std::move(s).into_bytes()) {}
  /// Takes the vector's memory over, without copying.
  static OsString from_vec(Vec<u8> v) noexcept {
    OsString s;
    s.inner_ = std::move(v);
    return s;
  }
  /// Empty, with room for `n` bytes.
  static OsString with_capacity(usize n) { return from_vec(Vec<u8>::with_capacity(n)); }

  /// A copy.
  OsString(const OsString&) = default;
  /// Makes this a copy of `other`, reusing its memory.
  OsString& operator=(const OsString& other) {
    if (this != &other) other.as_os_str().clone_into(*this);
    return *this;
  }
  /// Takes over the memory; the moved-from string is empty.
  OsString(OsString&&) noexcept = default;
  /// \copydoc OsString(OsString&&)
  OsString& operator=(OsString&&) noexcept = default;
  /// A copy.
  OsString clone() const { return *this; }

  /// The bytes, borrowed; invalidated by any change to this string.
  OsStr as_os_str() const noexcept { return OsStr::from_bytes(inner_.as_slice()); }
  /// \copydoc as_os_str
  operator OsStr() const noexcept { return as_os_str(); }
  /// The bytes.
  std::span<const u8> as_bytes() const noexcept { return inner_.as_slice(); }
  /// The number of bytes.
  usize len() const noexcept { return inner_.len(); }
  /// Whether there are no bytes.
  bool is_empty() const noexcept { return inner_.is_empty(); }

  /// The text, without copying, when the bytes are UTF-8; else this very `OsString` back.
  TAVO_API tavo::Result<String, OsString> into_string() &&;
  /// The bytes, taken out.
  Vec<u8> into_vec() && noexcept { return std::move(inner_); }
  /// The bytes in exactly-sized memory.
  Box<u8[]> into_boxed_os_str() && { return Box<u8[]>(std::move(inner_)); }

  /// Appends the bytes of `s`.
  void push(OsStr s) { inner_.extend_from_slice(s.as_bytes()); }
  /// \copydoc push
  OsString& operator+=(OsStr s) {
    push(s);
    return *this;
  }
  /// Removes every byte, keeping the memory.
  void clear() noexcept { inner_.clear(); }
  /// Keeps the first `n` bytes (all of them when there are fewer).
  void truncate(usize n) noexcept { inner_.truncate(n); }
  /// How many bytes fit without reallocating.
  usize capacity() const noexcept { return inner_.capacity(); }
  /// Room for `n` more bytes, by the growth rule.
  void reserve(usize n) { inner_.reserve(n); }
  /// Room for exactly `n` more bytes.
  void reserve_exact(usize n) { inner_.reserve_exact(n); }
  /// Shrinks the memory to the length.
  void shrink_to_fit() { inner_.shrink_to_fit(); }
  /// Shrinks the memory to at least `min` bytes (and the length); panics with "Tried to shrink to a
  /// larger capacity" when `min` is above the capacity.
  void shrink_to(usize min) { inner_.shrink_to(min); }
  /// The vector itself; the caller keeps nothing but bytes in it.
  Vec<u8>& as_mut_vec() noexcept { return inner_; }

  /// Lowers the ASCII letters, in place.
  TAVO_API void make_ascii_lowercase() noexcept;
  /// Raises the ASCII letters, in place.
  TAVO_API void make_ascii_uppercase() noexcept;

  /// The same bytes (also against an `OsStr`, a `Str` or a C string).
  friend bool operator==(const OsString& a, const OsString& b) noexcept {
    return a.as_os_str() == b.as_os_str();
  }
  /// \copydoc operator==(const OsString&, const OsString&)
  friend bool operator==(const OsString& a, OsStr b) noexcept { return a.as_os_str() == b; }
  /// \copydoc operator==(const OsString&, const OsString&)
  friend bool operator==(const OsString& a, Str b) noexcept { return a.as_os_str() == OsStr(b); }
  /// \copydoc operator==(const OsString&, const OsString&)
  friend bool operator==(const OsString& a, const char* b) noexcept {
    return a.as_os_str() == OsStr(b);
  }
  /// Ordered bytewise.
  friend std::strong_ordering operator<=>(const OsString& a, const OsString& b) noexcept {
    return a.as_os_str() <=> b.as_os_str();
  }
  /// Ordered bytewise.
  friend std::strong_ordering operator<=>(const OsString& a, OsStr b) noexcept {
    return a.as_os_str() <=> b;
  }

  /// As `OsStr`'s Display.
  friend fmt::Result fmt_display(const OsString& s, fmt::Formatter& f) {
    return fmt_display(s.as_os_str(), f);
  }
  /// As `OsStr`'s Debug form.
  friend fmt::Result fmt_debug(const OsString& s, fmt::Formatter& f) {
    return fmt_debug(s.as_os_str(), f);
  }

 private:
  Vec<u8> inner_;
};

inline OsString OsStr::to_os_string() const {
  return OsString(*this);
}
inline void OsStr::clone_into(OsString& target) const {
  Vec<u8>& v = target.as_mut_vec();
  v.truncate(n_);
  if (v.len()) std::memmove(v.data(), p_, v.len());
  v.extend_from_slice(as_bytes().subspan(v.len()));
}
inline OsString OsStr::to_ascii_lowercase() const {
  OsString s(*this);
  s.make_ascii_lowercase();
  return s;
}
inline OsString OsStr::to_ascii_uppercase() const {
  OsString s(*this);
  s.make_ascii_uppercase();
  return s;
}

} // namespace tavo::ffi
