// layer: core
/// \file
/// ASCII bytes: `escape_default`, the escape of one byte as an iterator of bytes that is also
/// displayable: tab, carriage return and line feed as `\t` `\r` `\n`, a backslash before a
/// backslash or a quote, other bytes outside 0x20..0x7E as `\x` and two hex digits.
///
/// Example (examples/doc/chars.cpp):
/// \include chars.cpp
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <tavo/chars.hpp>

/// ASCII bytes.
namespace tavo::inline TAVO_ABI::ascii {

/// The escape of one byte: 1 to 4 bytes, yielded front to back (or back to front), as an iterator
/// and a range of bytes. Display writes the escape, Debug shows `EscapeDefault { .. }`.
// The part [start, end) of `data` is still to come.
class EscapeDefault : public iter::NextRange<EscapeDefault, std::uint8_t> {
 public:
  /// The escape made of the first `len` bytes of `data` (escape_default builds it).
  constexpr EscapeDefault(std::array<std::uint8_t, 4> data, std::uint8_t len) noexcept
      : data_(data), start_(0), end_(len) {}
  /// The next byte of the escape, or nullopt at the end.
  constexpr std::optional<std::uint8_t> next() noexcept {
    if (start_ == end_) return std::nullopt;
    return data_[start_++];
  }
  /// The last byte still to come, or nullopt at the end.
  constexpr std::optional<std::uint8_t> next_back() noexcept {
    if (start_ == end_) return std::nullopt;
    return data_[--end_];
  }
  /// The number of bytes still to come.
  constexpr usize len() const noexcept { return end_ - start_; }
  /// Display: the bytes still to come, as text.
  TAVO_API friend fmt::Result fmt_display(const EscapeDefault& e, fmt::Formatter& f);
  /// Debug. It shows `EscapeDefault { .. }`.
  TAVO_API friend fmt::Result fmt_debug(const EscapeDefault& e, fmt::Formatter& f);

 private:
  std::array<std::uint8_t, 4> data_;
  std::uint8_t start_, end_;
};

/// The escape of byte `b`: tab, carriage return and line feed as `\t` `\r` `\n`; a backslash, a
/// single and a double quote with a backslash before them; the other bytes in 0x20..0x7E as
/// themselves; every other byte as `\x` and two lowercase hex digits.
constexpr EscapeDefault escape_default(std::uint8_t b) noexcept {
  switch (b) {
  case '\t': return EscapeDefault({'\\', 't', 0, 0}, 2);
  case '\r': return EscapeDefault({'\\', 'r', 0, 0}, 2);
  case '\n': return EscapeDefault({'\\', 'n', 0, 0}, 2);
  case '\\':
  case '\'':
  case '"': return EscapeDefault({'\\', b, 0, 0}, 2);
  default: break;
  }
  if (b >= 0x20 && b <= 0x7E) return EscapeDefault({b, 0, 0, 0}, 1);
  constexpr char hex[] = "0123456789abcdef";
  return EscapeDefault(
      {'\\', 'x', static_cast<std::uint8_t>(hex[b >> 4]), static_cast<std::uint8_t>(hex[b & 0xF])},
      4);
}

} // namespace tavo::ascii
