// layer: core
// ASCII bytes: `escape_default`, the escape of one byte as an iterator of bytes that is also
// displayable (\t \r \n \\ \' \" as backslash pairs, other bytes outside 0x20..0x7E as \xNN).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <tavo/chars.hpp>

namespace tavo::inline TAVO_ABI::ascii {

// The escape of one byte: 1 to 4 bytes, the part [start, end) of `data` still to come.
class EscapeDefault : public iter::NextRange<EscapeDefault, std::uint8_t> {
 public:
  constexpr EscapeDefault(std::array<std::uint8_t, 4> data, std::uint8_t len) noexcept
      : data_(data), start_(0), end_(len) {}
  constexpr std::optional<std::uint8_t> next() noexcept {
    if (start_ == end_) return std::nullopt;
    return data_[start_++];
  }
  constexpr std::optional<std::uint8_t> next_back() noexcept {
    if (start_ == end_) return std::nullopt;
    return data_[--end_];
  }
  constexpr usize len() const noexcept { return end_ - start_; }
  TAVO_API friend fmt::Result fmt_display(const EscapeDefault& e, fmt::Formatter& f);
  TAVO_API friend fmt::Result fmt_debug(const EscapeDefault& e, fmt::Formatter& f);

 private:
  std::array<std::uint8_t, 4> data_;
  std::uint8_t start_, end_;
};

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
