// layer: core
// Byte search: the first or last position of a byte in a byte string. Used by the character
// searcher, line splitting and path parsing; nothing here allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/config.hpp>

namespace tavo::memchr {

// First index of `x` in text[0..len), if any.
TAVO_API std::optional<usize> memchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;
// Last index of `x` in text[0..len), if any.
TAVO_API std::optional<usize> memrchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;

inline std::optional<usize> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memchr(x, text.data(), text.size());
}
inline std::optional<usize> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memrchr(x, text.data(), text.size());
}

} // namespace tavo::memchr
