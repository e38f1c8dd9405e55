// layer: alloc
/// \file
/// \brief C strings: `CString` (owned) and `CStr` (borrowed), with their errors.
///
/// A `CString` owns an exactly-sized heap array holding its bytes and one terminating NUL, with
/// no other NUL; a `CStr` is a borrowed view of such bytes, NUL included, so it can be handed to
/// C functions as it is. The errors give their input back (`NulError::into_vec`, ...), so no
/// caller loses data. A `CString` wipes its first byte before releasing its memory. A
/// moved-from `CString` is the empty C string and owns nothing.
///
/// Example (examples/doc/ffi_strings.cpp):
/// \include ffi_strings.cpp
#pragma once

#include <compare>
#include <span>

#include <tavo/boxed.hpp>
#include <tavo/result.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>
#include <tavo/string/utf8.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::ffi {

class CString;

/// A NUL among bytes meant for a C string: the first NUL's position and all the bytes given.
class NulError {
 public:
  /// The error for a NUL at `pos` in `bytes`.
  NulError(usize pos, Vec<u8> bytes) noexcept : pos_(pos), bytes_(std::move(bytes)) {}
  /// The position of the first NUL.
  usize nul_position() const noexcept { return pos_; }
  /// The bytes given.
  std::span<const u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  /// The bytes given, taken back.
  Vec<u8> into_vec() && noexcept { return std::move(bytes_); }
  /// "nul byte found in data".
  Str description() const noexcept { return "nul byte found in data"; }
  /// "nul byte found in provided data at position: 1".
  TAVO_API friend fmt::Result fmt_display(const NulError& e, fmt::Formatter& f);
  /// `NulError(1, [97, 0, 98])`.
  TAVO_API friend fmt::Result fmt_debug(const NulError& e, fmt::Formatter& f);

 private:
  usize pos_;
  Vec<u8> bytes_;
};

/// Why bytes are no NUL-terminated C string: a NUL before the last byte, or no NUL at the end.
class FromBytesWithNulErrorKind {
 public:
  /// The two reasons.
  enum class Tag : std::uint8_t { InteriorNul, NotNulTerminated };
  /// A NUL at `pos`, before the last byte.
  static constexpr FromBytesWithNulErrorKind interior_nul(usize pos) noexcept {
    return {Tag::InteriorNul, pos};
  }
  /// The last byte is not a NUL.
  static constexpr FromBytesWithNulErrorKind not_nul_terminated() noexcept {
    return {Tag::NotNulTerminated, 0};
  }
  /// The reason.
  constexpr Tag tag() const noexcept { return tag_; }
  /// The NUL's position, for `InteriorNul`.
  constexpr usize position() const noexcept { return pos_; }
  /// The same reason and position.
  friend constexpr bool operator==(FromBytesWithNulErrorKind,
                                   FromBytesWithNulErrorKind) noexcept = default;
  /// `InteriorNul(1)` or `NotNulTerminated`.
  TAVO_API friend fmt::Result fmt_debug(const FromBytesWithNulErrorKind& k, fmt::Formatter& f);

 private:
  constexpr FromBytesWithNulErrorKind(Tag t, usize p) noexcept : tag_(t), pos_(p) {}
  Tag tag_;
  usize pos_;
};

/// The error of `CStr::from_bytes_with_nul`.
class FromBytesWithNulError {
 public:
  /// The error of the given kind.
  explicit constexpr FromBytesWithNulError(FromBytesWithNulErrorKind kind) noexcept : kind_(kind) {}
  /// Why the bytes were refused.
  constexpr FromBytesWithNulErrorKind kind() const noexcept { return kind_; }
  /// The same kind.
  friend constexpr bool operator==(FromBytesWithNulError, FromBytesWithNulError) noexcept = default;
  /// "data provided contains an interior nul byte" or "data provided is not nul terminated".
  TAVO_API Str description() const noexcept;
  /// "data provided contains an interior nul byte at byte pos 1" or "data provided is not nul
  /// terminated".
  TAVO_API friend fmt::Result fmt_display(const FromBytesWithNulError& e, fmt::Formatter& f);
  /// `FromBytesWithNulError { kind: InteriorNul(1) }`.
  TAVO_API friend fmt::Result fmt_debug(const FromBytesWithNulError& e, fmt::Formatter& f);

 private:
  FromBytesWithNulErrorKind kind_;
};

/// A vector that was not exactly one NUL-terminated C string, handed back.
class FromVecWithNulError {
 public:
  /// The error of the given kind, holding the vector.
  FromVecWithNulError(FromBytesWithNulErrorKind kind, Vec<u8> bytes) noexcept
      : kind_(kind), bytes_(std::move(bytes)) {}
  /// Why the vector was refused.
  FromBytesWithNulErrorKind error_kind() const noexcept { return kind_; }
  /// The vector's bytes.
  std::span<const u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  /// The vector, taken back.
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }
  /// "data provided contains an interior nul byte at pos 1" or "data provided is not nul
  /// terminated".
  TAVO_API friend fmt::Result fmt_display(const FromVecWithNulError& e, fmt::Formatter& f);
  /// `FromVecWithNulError { error_kind: InteriorNul(1), bytes: [97, 0] }`.
  TAVO_API friend fmt::Result fmt_debug(const FromVecWithNulError& e, fmt::Formatter& f);

 private:
  FromBytesWithNulErrorKind kind_;
  Vec<u8> bytes_;
};

/// A borrowed C string: the bytes up to and including the terminating NUL (length at least 1); a
/// trivially copyable view, valid as long as the bytes.
class CStr {
 public:
  /// The empty C string (a static NUL).
  constexpr CStr() noexcept : p_(""), n_(1) {}
  /// The C string at `p`, its length found with `strlen`.
  TAVO_API static CStr from_ptr(const char* p) noexcept;
  /// Accepts bytes whose only NUL is the last byte.
  TAVO_API static tavo::Result<CStr, FromBytesWithNulError>
  from_bytes_with_nul(std::span<const u8> bytes) noexcept;
  /// \copydoc from_bytes_with_nul(std::span<const u8>)
  static tavo::Result<CStr, FromBytesWithNulError> from_bytes_with_nul(Str bytes) noexcept {
    return from_bytes_with_nul(
        std::span<const u8>(reinterpret_cast<const u8*>(bytes.data()), bytes.len()));
  }
  /// The bytes as they are; the caller vouches that the only NUL is the last byte.
  static CStr from_bytes_with_nul_unchecked(std::span<const u8> bytes) noexcept {
    return CStr(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  /// The first byte, for C functions.
  const char* as_ptr() const noexcept { return p_; }
  /// The content, without the NUL.
  std::span<const u8> to_bytes() const noexcept { return {bytes(), n_ - 1}; }
  /// The bytes with the NUL.
  std::span<const u8> to_bytes_with_nul() const noexcept { return {bytes(), n_}; }
  /// The content as UTF-8 text (without the NUL), or where it is not.
  tavo::Result<Str, str::Utf8Error> to_str() const { return str::from_utf8(to_bytes()); }
  /// Borrowed when the content is UTF-8; else a copy with U+FFFD for each broken sequence.
  string::CowStr to_string_lossy() const { return string::from_utf8_lossy(to_bytes()); }
  /// An owned copy.
  TAVO_API CString into_c_string() const;
  /// \copydoc into_c_string
  CString to_owned() const;
  /// Makes `target` a copy of this string, reusing its memory.
  TAVO_API void clone_into(CString& target) const;

  /// The tail from byte `k` on, which still ends in the NUL. Panics at the caller's position with
  /// "index out of bounds: the len is {} but the index is {}" (the length with the NUL) unless `k`
  /// is below that length.
  CStr slice_from(usize k, TAVO_CALLER_PARAMS) const {
    if (k >= n_) [[unlikely]]
      panicking::panic_bounds_check(k, n_, TAVO_CALLER);
    return CStr(p_ + k, n_ - k);
  }

  /// Compared by content (without the NUL), bytewise.
  TAVO_API friend bool operator==(CStr a, CStr b) noexcept;
  /// Ordered by content, bytewise.
  TAVO_API friend std::strong_ordering operator<=>(CStr a, CStr b) noexcept;
  /// `"a\x01\xff\""`: quoted, ASCII escapes, other bytes as lower-case `\xNN`.
  TAVO_API friend fmt::Result fmt_debug(const CStr& s, fmt::Formatter& f);

 private:
  constexpr CStr(const char* p, usize n) noexcept : p_(p), n_(n) {}
  const u8* bytes() const noexcept { return reinterpret_cast<const u8*>(p_); }
  const char* p_;
  usize n_; // with the NUL
};

class IntoStringError;

/// An owned C string: its bytes and one terminating NUL in an exactly-sized allocation, no other
/// NUL.
class CString {
 public:
  /// The library's containers may move it with a byte copy.
  using tavo_trivially_relocatable = void;

  /// The empty C string: a one-byte allocation holding the NUL.
  TAVO_API CString();
  /// The bytes with a NUL appended: one allocation of exactly n + 1 bytes. A NUL among them gives a
  /// `NulError` with its position and the bytes.
  TAVO_API static tavo::Result<CString, NulError> make(std::span<const u8> bytes);
  /// \copydoc make(std::span<const u8>)
  static tavo::Result<CString, NulError> make(Str s) {
    return make(std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.len()));
  }
  /// \copydoc make(std::span<const u8>)
  static tavo::Result<CString, NulError> make(const char* s) { return make(Str(s)); }
  /// \copydoc make(std::span<const u8>)
  static tavo::Result<CString, NulError> make(const String& s) { return make(s.as_str()); }
  /// Takes the vector over (the NUL is appended to its memory); a NUL among the bytes gives them
  /// back in the `NulError`.
  TAVO_API static tavo::Result<CString, NulError> make(Vec<u8>&& bytes);
  /// \copydoc make(Vec<u8>&&)
  static tavo::Result<CString, NulError> make(String&& s) {
    return make(std::move(s).into_bytes());
  }
  /// The caller vouches that there is no NUL in the bytes: one more byte, the NUL, then the memory
  /// shrunk to the exact length.
  TAVO_API static CString from_vec_unchecked(Vec<u8> bytes);
  /// Accepts a vector whose only NUL is its last byte; else gives it back in the error.
  TAVO_API static tavo::Result<CString, FromVecWithNulError> from_vec_with_nul(Vec<u8> bytes);
  /// The caller vouches that the only NUL is the last byte; the memory is shrunk to fit.
  TAVO_API static CString from_vec_with_nul_unchecked(Vec<u8> bytes);
  /// Takes back a pointer that `into_raw` gave out (its length is found again with `strlen`).
  TAVO_API static CString from_raw(char* p) noexcept;
  /// Gives the memory up to the caller, who hands it back through `from_raw`.
  TAVO_API char* into_raw() && noexcept;

  /// A copy of `s`.
  explicit CString(CStr s);
  /// A copy of `other`.
  CString(const CString& other) : CString(other.as_c_str()) {}
  /// Makes this a copy of `other`, reusing its memory.
  CString& operator=(const CString& other) {
    if (this != &other) other.as_c_str().clone_into(*this);
    return *this;
  }
  /// Takes over `other`'s memory; `other` is the empty C string, owning nothing.
  CString(CString&& other) noexcept : inner_(std::move(other.inner_)) {}
  /// Wipes and frees this string's memory and takes over `other`'s.
  CString& operator=(CString&& other) noexcept {
    if (this != &other) {
      wipe();
      inner_ = std::move(other.inner_);
    }
    return *this;
  }
  /// Wipes the first byte, then frees the memory.
  ~CString() { wipe(); }
  /// A copy.
  CString clone() const { return *this; }

  /// The content as a `String` when it is UTF-8 (reusing the memory); else this C string back with
  /// the error.
  TAVO_API tavo::Result<String, IntoStringError> into_string() &&;
  /// The content, without the NUL.
  TAVO_API Vec<u8> into_bytes() &&;
  /// The bytes with the NUL.
  Vec<u8> into_bytes_with_nul() && {
    Vec<u8> v = inner_.len() ? std::move(inner_).into_vec() : Vec<u8>{0};
    return v;
  }

  /// The borrowed view, valid while this string lives unchanged.
  CStr as_c_str() const noexcept {
    if (inner_.len() == 0) return CStr();
    return CStr::from_bytes_with_nul_unchecked(inner_.as_slice());
  }
  /// \copydoc as_c_str
  operator CStr() const noexcept { return as_c_str(); }
  /// The first byte, for C functions.
  const char* as_ptr() const noexcept { return as_c_str().as_ptr(); }
  /// The content, without the NUL.
  std::span<const u8> as_bytes() const noexcept { return as_c_str().to_bytes(); }
  /// The bytes with the NUL.
  std::span<const u8> as_bytes_with_nul() const noexcept { return as_c_str().to_bytes_with_nul(); }

  /// Compared by content, bytewise.
  friend bool operator==(const CString& a, const CString& b) noexcept {
    return a.as_c_str() == b.as_c_str();
  }
  /// Ordered by content, bytewise.
  friend std::strong_ordering operator<=>(const CString& a, const CString& b) noexcept {
    return a.as_c_str() <=> b.as_c_str();
  }
  /// As `CStr`'s Debug form.
  friend fmt::Result fmt_debug(const CString& s, fmt::Formatter& f) {
    return fmt_debug(s.as_c_str(), f);
  }

 private:
  friend class CStr;
  explicit CString(Box<u8[]> inner) noexcept : inner_(std::move(inner)) {}
  void wipe() noexcept {
    if (inner_.len() != 0) inner_.data()[0] = 0;
  }
  Box<u8[]> inner_; // content and NUL; empty only when moved from
};

inline CString CStr::to_owned() const {
  return into_c_string();
}
inline CString::CString(CStr s) : CString(s.into_c_string()) {
}

/// A C string that is not UTF-8, given back with the UTF-8 error.
class IntoStringError {
 public:
  /// The error for `inner`.
  IntoStringError(CString inner, str::Utf8Error error) noexcept
      : inner_(std::move(inner)), error_(error) {}
  /// The C string, taken back.
  CString into_cstring() && noexcept { return std::move(inner_); }
  /// Where the content is not UTF-8.
  const str::Utf8Error& utf8_error() const noexcept { return error_; }
  /// "C string contained non-utf8 bytes".
  Str description() const noexcept { return "C string contained non-utf8 bytes"; }
  /// The description.
  TAVO_API friend fmt::Result fmt_display(const IntoStringError& e, fmt::Formatter& f);
  /// The Debug form. Shows `IntoStringError { inner: "...", error: Utf8Error { ... } }`.
  TAVO_API friend fmt::Result fmt_debug(const IntoStringError& e, fmt::Formatter& f);

 private:
  CString inner_;
  str::Utf8Error error_;
};

} // namespace tavo::ffi
