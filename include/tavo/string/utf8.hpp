// layer: alloc
// Text from bytes and UTF-16 into owned strings, and whole-string case conversion:
// string::from_utf8 takes a byte vector over without copying (or gives it back in the error),
// string::from_utf8_lossy borrows valid input and copies broken input with U+FFFD for each
// broken run, string::from_utf16 stops at the first unpaired surrogate, str::to_lowercase and
// str::to_uppercase map every character (with the final-sigma rule when lowering).
#pragma once

#include <span>

#include <tavo/cow.hpp>
#include <tavo/str/utf8.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI {

namespace string {

class FromUtf8Error {
 public:
  FromUtf8Error(Vec<u8> bytes, str::Utf8Error error) noexcept
      : bytes_(std::move(bytes)), error_(error) {}
  std::span<const u8> as_bytes() const noexcept { return bytes_.as_slice(); }
  Vec<u8> into_bytes() && noexcept { return std::move(bytes_); }
  const str::Utf8Error& utf8_error() const noexcept { return error_; }
  Str description() const noexcept { return "invalid utf-8"; }
  TAVO_API friend fmt::Result fmt_display(const FromUtf8Error& e, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const FromUtf8Error& e, fmt::Formatter& f);

 private:
  Vec<u8> bytes_;
  str::Utf8Error error_;
};

struct FromUtf16Error {
  Str description() const noexcept { return "invalid utf-16"; }
  TAVO_API friend fmt::Result fmt_display(const FromUtf16Error& e, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const FromUtf16Error& e, fmt::Formatter& f);
};

// The vector itself as a String when it is UTF-8.
TAVO_API Result<String, FromUtf8Error> from_utf8(Vec<u8> bytes);

using CowStr = Cow<Str, String>;
// The input borrowed when it is UTF-8 (and when it is empty); else a new string with one
// U+FFFD per broken run.
TAVO_API CowStr from_utf8_lossy(std::span<const u8> bytes);
inline CowStr from_utf8_lossy(std::span<const char> bytes) {
  return from_utf8_lossy(
      std::span<const u8>(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
}

TAVO_API Result<String, FromUtf16Error> from_utf16(std::span<const char16_t> units);
// Unpaired surrogates become U+FFFD.
TAVO_API String from_utf16_lossy(std::span<const char16_t> units);

} // namespace string

namespace str {
TAVO_API String to_lowercase(Str s);
TAVO_API String to_uppercase(Str s);
} // namespace str

} // namespace tavo
