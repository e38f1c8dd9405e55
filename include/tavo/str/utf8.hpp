// layer: core
/// \file
/// UTF-8 validation and lossy decoding, and UTF-16 decoding: the gate through which bytes become
/// text. from_utf8 accepts bytes unchanged or says exactly where and how they are malformed;
/// Utf8Lossy splits any bytes into valid runs and broken runs; decode_utf16 turns 16-bit units
/// into characters or unpaired-surrogate errors.
///
/// Example (examples/doc/cow.cpp):
/// \include cow.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::str {

/// @{
/// The length of the UTF-8 sequence a byte starts: 1 to 4, or 0 when it cannot start one (the
/// table, and its lookup).
TAVO_API extern const std::uint8_t UTF8_CHAR_WIDTH[256];
inline usize utf8_char_width(std::uint8_t b) noexcept {
  return UTF8_CHAR_WIDTH[b];
}

/// @}
/// Where and how bytes are not UTF-8. Display is "invalid utf-8 sequence of {n} bytes from index
/// {i}" or, when the input ends inside a sequence, "incomplete utf-8 byte sequence from index {i}";
/// Debug `Utf8Error { valid_up_to: 1, error_len: Some(1) }`.
class Utf8Error {
 public:
  /// The error after a valid prefix of `valid_up_to` bytes, with `error_len` bad bytes (none: cut
  /// short).
  constexpr Utf8Error(usize valid_up_to, std::optional<std::uint8_t> error_len) noexcept
      : valid_up_to_(valid_up_to), error_len_(error_len) {}
  /// The length of the longest valid prefix.
  constexpr usize valid_up_to() const noexcept { return valid_up_to_; }
  /// 1 to 3: the bytes of the invalid sequence to skip; none: the input ended inside a sequence
  /// that more bytes could still complete.
  constexpr std::optional<std::uint8_t> error_len() const noexcept { return error_len_; }
  /// The fixed text "invalid utf-8: corrupt contents".
  Str description() const noexcept { return "invalid utf-8: corrupt contents"; }
  /// Whether both describe the same failure.
  friend constexpr bool operator==(const Utf8Error&, const Utf8Error&) noexcept = default;
  /// Display: "invalid utf-8 sequence of {n} bytes from index {i}", or "incomplete utf-8 byte
  /// sequence from index {i}".
  TAVO_API friend fmt::Result fmt_display(const Utf8Error& e, fmt::Formatter& f);
  /// Debug. It shows `Utf8Error { valid_up_to: .., error_len: .. }`.
  TAVO_API friend fmt::Result fmt_debug(const Utf8Error& e, fmt::Formatter& f);

 private:
  usize valid_up_to_;
  std::optional<std::uint8_t> error_len_;
};

/// The validation alone: nullopt when all of [p, p+len) is UTF-8, else where it breaks.
TAVO_API std::optional<Utf8Error> run_utf8_validation(const std::uint8_t* p, usize len) noexcept;

/// @{
/// The bytes as text when they are UTF-8 (a view of the same memory), else where they break.
inline Result<Str, Utf8Error> from_utf8(std::span<const std::uint8_t> v) {
  if (auto e = run_utf8_validation(v.data(), v.size())) return Err(*e);
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(v.data()), v.size());
}
inline Result<Str, Utf8Error> from_utf8(std::span<const char> v) {
  return from_utf8(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
}
/// @}
/// from_utf8 of bytes the caller may still change; the view is over the same memory.
inline Result<Str, Utf8Error> from_utf8_mut(std::span<std::uint8_t> v) {
  return from_utf8(std::span<const std::uint8_t>(v));
}

// ---- lossy decoding ------------------------------------------------------------------------

/// A run of valid text and the malformed bytes after it (empty only for the last chunk). Debug
/// shows `Utf8LossyChunk { valid: "..", broken: b"\xff" }`.
struct Utf8LossyChunk {
  /// The valid text.
  Str valid;
  /// The malformed bytes after it: one broken sequence (the maximal prefix that could have been
  /// valid).
  std::span<const std::uint8_t> broken;
  /// Debug: the chunk's two fields.
  TAVO_API friend fmt::Result fmt_debug(const Utf8LossyChunk& c, fmt::Formatter& f);
};

/// The chunks of some bytes, front to back: an iterator, and a range for a range-for.
class TAVO_API Utf8LossyChunksIter : public iter::NextRange<Utf8LossyChunksIter, Utf8LossyChunk> {
 public:
  /// The chunks of `rest`.
  explicit Utf8LossyChunksIter(std::span<const std::uint8_t> rest) noexcept : rest_(rest) {}
  /// The next chunk, or nullopt at the end.
  std::optional<Utf8LossyChunk> next() noexcept;

 private:
  std::span<const std::uint8_t> rest_;
};

/// Arbitrary bytes shown as text: Display replaces each broken run by U+FFFD (and pads the text
/// when it is all valid), Debug shows the text quoted, escaped, with broken bytes as `\x`NN.
class Utf8Lossy {
 public:
  /// @{
  /// A view of `bytes`.
  static Utf8Lossy from_bytes(std::span<const std::uint8_t> bytes) noexcept {
    return Utf8Lossy(bytes);
  }
  static Utf8Lossy from_bytes(std::span<const char> bytes) noexcept {
    return Utf8Lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  /// @}
  /// A view of valid text.
  static Utf8Lossy from_str(Str s) noexcept {
    return Utf8Lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.len()});
  }
  /// The valid runs and broken bytes, front to back.
  Utf8LossyChunksIter chunks() const noexcept { return Utf8LossyChunksIter(bytes_); }
  /// The bytes viewed.
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  /// Display: the text with one U+FFFD per broken run.
  TAVO_API friend fmt::Result fmt_display(const Utf8Lossy& l, fmt::Formatter& f);
  /// Debug: the text quoted and escaped, broken bytes as `\x`NN.
  TAVO_API friend fmt::Result fmt_debug(const Utf8Lossy& l, fmt::Formatter& f);

 private:
  explicit Utf8Lossy(std::span<const std::uint8_t> b) noexcept : bytes_(b) {}
  std::span<const std::uint8_t> bytes_;
};

// ---- UTF-16 --------------------------------------------------------------------------------

/// An unpaired surrogate in UTF-16. Display is "unpaired surrogate found: {:x}", Debug
/// `DecodeUtf16Error { code: 55296 }`.
class DecodeUtf16Error {
 public:
  /// The error for the unit `code`.
  explicit constexpr DecodeUtf16Error(std::uint16_t code) noexcept : code_(code) {}
  /// The unpaired surrogate.
  constexpr std::uint16_t unpaired_surrogate() const noexcept { return code_; }
  /// The fixed text "unpaired surrogate found".
  Str description() const noexcept { return "unpaired surrogate found"; }
  /// Whether both name the same unit.
  friend constexpr bool operator==(DecodeUtf16Error, DecodeUtf16Error) noexcept = default;
  /// Display: "unpaired surrogate found: {:x}".
  TAVO_API friend fmt::Result fmt_display(const DecodeUtf16Error& e, fmt::Formatter& f);
  /// Debug. It shows `DecodeUtf16Error { code: .. }`.
  TAVO_API friend fmt::Result fmt_debug(const DecodeUtf16Error& e, fmt::Formatter& f);

 private:
  std::uint16_t code_;
};

/// The characters of a range of 16-bit units, or an error for each unpaired surrogate: an
/// iterator, and a range for a range-for. A high surrogate followed by anything but a low one is
/// an error, and what followed is decoded on its own.
template <class It, class End = It>
class DecodeUtf16
    : public iter::NextRange<DecodeUtf16<It, End>, Result<char32_t, DecodeUtf16Error>> {
 public:
  /// Each item: a character or the error.
  using Item = Result<char32_t, DecodeUtf16Error>;
  /// The units of [it, end).
  DecodeUtf16(It it, End end) : it_(it), end_(end) {}

  /// The next character or error, or nullopt at the end.
  std::optional<Item> next() {
    std::uint16_t u;
    if (buf_) {
      u = *buf_;
      buf_.reset();
    } else {
      if (it_ == end_) return std::nullopt;
      u = static_cast<std::uint16_t>(*it_);
      ++it_;
    }
    if (u < 0xD800 || u > 0xDFFF) return Item(static_cast<char32_t>(u));
    if (u >= 0xDC00) return Item(Err(DecodeUtf16Error(u)));
    if (it_ == end_) return Item(Err(DecodeUtf16Error(u)));
    std::uint16_t u2 = static_cast<std::uint16_t>(*it_);
    ++it_;
    if (u2 < 0xDC00 || u2 > 0xDFFF) {
      // Not a low surrogate: decoded on its own next time.
      buf_ = u2;
      return Item(Err(DecodeUtf16Error(u)));
    }
    char32_t c = ((char32_t(u - 0xD800) << 10) | char32_t(u2 - 0xDC00)) + 0x10000;
    return Item(c);
  }
  /// Bounds on the items left: at least one per two units (plus a buffered one), at most one per
  /// unit.
  std::pair<usize, std::optional<usize>> size_hint() const requires requires(End e, It i) { e - i; }
  {
    usize n = static_cast<usize>(end_ - it_) + (buf_ ? 1 : 0);
    return {(n + 1) / 2, n};
  }

 private:
  It it_;
  End end_;
  std::optional<std::uint16_t> buf_;
};

/// The characters of a range of 16-bit units (char16_t, u16).
template <class R>
auto decode_utf16(const R& units) {
  return DecodeUtf16(std::begin(units), std::end(units));
}
/// The characters of the units in [first, last).
template <class It, class End>
auto decode_utf16(It first, End last) {
  return DecodeUtf16<It, End>(first, last);
}

} // namespace tavo::str
