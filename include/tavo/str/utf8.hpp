// layer: core
// UTF-8 validation and lossy decoding, and UTF-16 decoding: the gate through which bytes become
// text. from_utf8 accepts bytes unchanged or says exactly where and how they are malformed;
// Utf8Lossy splits any bytes into valid runs and broken runs; decode_utf16 turns 16-bit units
// into characters or unpaired-surrogate errors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI::str {

// The length of the sequence a byte starts: 1 to 4, or 0 when it cannot start one.
TAVO_API extern const std::uint8_t UTF8_CHAR_WIDTH[256];
inline usize utf8_char_width(std::uint8_t b) noexcept {
  return UTF8_CHAR_WIDTH[b];
}

class Utf8Error {
 public:
  constexpr Utf8Error(usize valid_up_to, std::optional<std::uint8_t> error_len) noexcept
      : valid_up_to_(valid_up_to), error_len_(error_len) {}
  // The length of the longest valid prefix.
  constexpr usize valid_up_to() const noexcept { return valid_up_to_; }
  // 1 to 3: the bytes of the invalid sequence to skip; none: the input ended inside a sequence
  // that more bytes could still complete.
  constexpr std::optional<std::uint8_t> error_len() const noexcept { return error_len_; }
  Str description() const noexcept { return "invalid utf-8: corrupt contents"; }
  friend constexpr bool operator==(const Utf8Error&, const Utf8Error&) noexcept = default;
  TAVO_API friend fmt::Result fmt_display(const Utf8Error& e, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const Utf8Error& e, fmt::Formatter& f);

 private:
  usize valid_up_to_;
  std::optional<std::uint8_t> error_len_;
};

// Validation only: nullopt when all of [p, p+len) is UTF-8.
TAVO_API std::optional<Utf8Error> run_utf8_validation(const std::uint8_t* p, usize len) noexcept;

inline Result<Str, Utf8Error> from_utf8(std::span<const std::uint8_t> v) {
  if (auto e = run_utf8_validation(v.data(), v.size())) return Err(*e);
  return Str::from_utf8_unchecked(reinterpret_cast<const char*>(v.data()), v.size());
}
inline Result<Str, Utf8Error> from_utf8(std::span<const char> v) {
  return from_utf8(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
}
// The bytes stay the caller's to change; the view is over the same memory.
inline Result<Str, Utf8Error> from_utf8_mut(std::span<std::uint8_t> v) {
  return from_utf8(std::span<const std::uint8_t>(v));
}

// ---- lossy decoding ------------------------------------------------------------------------

// A run of valid text and the malformed bytes after it (empty only for the last chunk).
struct Utf8LossyChunk {
  Str valid;
  std::span<const std::uint8_t> broken;
  TAVO_API friend fmt::Result fmt_debug(const Utf8LossyChunk& c, fmt::Formatter& f);
};

class TAVO_API Utf8LossyChunksIter : public iter::NextRange<Utf8LossyChunksIter, Utf8LossyChunk> {
 public:
  explicit Utf8LossyChunksIter(std::span<const std::uint8_t> rest) noexcept : rest_(rest) {}
  std::optional<Utf8LossyChunk> next() noexcept;

 private:
  std::span<const std::uint8_t> rest_;
};

// Arbitrary bytes shown as text: Display replaces each broken run by U+FFFD, Debug shows the
// valid text escaped and broken bytes as \xNN.
class Utf8Lossy {
 public:
  static Utf8Lossy from_bytes(std::span<const std::uint8_t> bytes) noexcept {
    return Utf8Lossy(bytes);
  }
  static Utf8Lossy from_bytes(std::span<const char> bytes) noexcept {
    return Utf8Lossy({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  static Utf8Lossy from_str(Str s) noexcept {
    return Utf8Lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.len()});
  }
  Utf8LossyChunksIter chunks() const noexcept { return Utf8LossyChunksIter(bytes_); }
  std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }
  TAVO_API friend fmt::Result fmt_display(const Utf8Lossy& l, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const Utf8Lossy& l, fmt::Formatter& f);

 private:
  explicit Utf8Lossy(std::span<const std::uint8_t> b) noexcept : bytes_(b) {}
  std::span<const std::uint8_t> bytes_;
};

// ---- UTF-16 --------------------------------------------------------------------------------

class DecodeUtf16Error {
 public:
  explicit constexpr DecodeUtf16Error(std::uint16_t code) noexcept : code_(code) {}
  constexpr std::uint16_t unpaired_surrogate() const noexcept { return code_; }
  Str description() const noexcept { return "unpaired surrogate found"; }
  friend constexpr bool operator==(DecodeUtf16Error, DecodeUtf16Error) noexcept = default;
  TAVO_API friend fmt::Result fmt_display(const DecodeUtf16Error& e, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const DecodeUtf16Error& e, fmt::Formatter& f);

 private:
  std::uint16_t code_;
};

// Characters, or an error for each unpaired surrogate, from a range of 16-bit units.
template <class It, class End = It>
class DecodeUtf16
    : public iter::NextRange<DecodeUtf16<It, End>, Result<char32_t, DecodeUtf16Error>> {
 public:
  using Item = Result<char32_t, DecodeUtf16Error>;
  DecodeUtf16(It it, End end) : it_(it), end_(end) {}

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
  // At least one character per two units left (plus a buffered one).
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

template <class R>
auto decode_utf16(const R& units) {
  return DecodeUtf16(std::begin(units), std::end(units));
}
template <class It, class End>
auto decode_utf16(It first, End last) {
  return DecodeUtf16<It, End>(first, last);
}

} // namespace tavo::str
