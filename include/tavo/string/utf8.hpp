// layer: alloc
/// \file
/// Text from bytes and UTF-16 into owned strings, and whole-string case conversion:
/// string::from_utf8 takes a byte vector over without copying (or gives it back in the error),
/// string::from_utf8_lossy borrows valid input and copies broken input with U+FFFD for each
/// broken run, string::from_utf16 stops at the first unpaired surrogate, str::to_lowercase and
/// str::to_uppercase map every character (with the final-sigma rule when lowering).
///
/// Example (examples/doc/cow.cpp):
/// \include cow.cpp
#pragma once

#include <span>

#include <tavo/cow.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI {

/// Owned text from bytes and UTF-16.
namespace string {

/// The error of from_utf8: the bytes that were not UTF-8, given back, and where they broke. Display
/// is the Utf8Error's ("invalid utf-8 sequence of 1 bytes from index 1", "incomplete utf-8 byte
/// sequence from index 2"); Debug shows both fields.
class FromUtf8Error {
 public:
  /// The error for `bytes`, which broke as `error` says.
  FromUtf8Error(Vec<u8> bytes, str::Utf8Error error) noexcept
      : bytes_(std::move(bytes)), error_(error) {}
  /// The bytes that were given to from_utf8.
  std::span<const u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  /// The bytes that were given to from_utf8, handed back; the error is left with none.
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }
  /// Where and how the bytes broke.
  const str::Utf8Error& utf8_error() const noexcept { return error_; }
  /// The fixed text "invalid utf-8".
  Str description() const noexcept { return "invalid utf-8"; }
  /// Display: the Utf8Error's text.
  TAVO_API friend fmt::Result fmt_display(const FromUtf8Error& e, fmt::Formatter& f);
  /// Debug. It shows `FromUtf8Error { bytes: [...], error: Utf8Error { ... } }`.
  TAVO_API friend fmt::Result fmt_debug(const FromUtf8Error& e, fmt::Formatter& f);

 private:
  Vec<u8> bytes_;
  str::Utf8Error error_;
};

/// The error of from_utf16: an unpaired surrogate. Display is
/// "invalid utf-16: lone surrogate found".
struct FromUtf16Error {
  /// The fixed text "invalid utf-16".
  Str description() const noexcept { return "invalid utf-16"; }
  /// Display: "invalid utf-16: lone surrogate found", padded to the placeholder's width.
  TAVO_API friend fmt::Result fmt_display(const FromUtf16Error& e, fmt::Formatter& f);
  /// Debug. It shows `FromUtf16Error(())`.
  TAVO_API friend fmt::Result fmt_debug(const FromUtf16Error& e, fmt::Formatter& f);
};

/// The vector itself as a String when it is UTF-8, without copying; else the error, which gives
/// the vector back.
TAVO_API Result<String, FromUtf8Error> from_utf8(Vec<u8> bytes);

/// The text of from_utf8_lossy: borrowed when the input was UTF-8, else owned.
using CowStr = Cow<Str, String>;
/// @{
/// The input borrowed when it is UTF-8 (and when it is empty); else a new string with one U+FFFD
/// per broken run (the maximal prefix of a sequence that could still have been valid).
TAVO_API CowStr from_utf8_lossy(std::span<const u8> bytes);
inline CowStr from_utf8_lossy(std::span<const char> bytes) {
  return from_utf8_lossy(
      std::span<const u8>(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
}
/// @}

/// The UTF-16 text as a String, or the error at the first unpaired surrogate.
TAVO_API Result<String, FromUtf16Error> from_utf16(std::span<const char16_t> units);
/// The UTF-16 text as a String, each unpaired surrogate as U+FFFD.
TAVO_API String from_utf16_lossy(std::span<const char16_t> units);

} // namespace string

namespace str {
/// The text with every character lowercased by its full mapping; a capital sigma that ends a word
/// becomes "ς", any other "σ".
TAVO_API String to_lowercase(Str s);
/// The text with every character uppercased by its full mapping ("ß" becomes "SS").
TAVO_API String to_uppercase(Str s);
} // namespace str

} // namespace tavo
