// layer: core
// Byte search: the first or last position of a byte in a byte string. Used by the character
// searcher, line splitting and path parsing; nothing here allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/config.hpp>

namespace tavo::memchr {

namespace detail {
inline constexpr usize NONE = ~usize(0);
// The searches proper: an index, or NONE. (An optional returned from out of line costs a
// store-forwarding stall on every call; built inline it stays in registers.)
TAVO_API usize memchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;
TAVO_API usize memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;
} // namespace detail

// First index of `x` in text[0..len), if any.
inline std::optional<usize> memchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  usize i = detail::memchr_index(x, text, len);
  if (i == detail::NONE) return std::nullopt;
  return i;
}
// Last index of `x` in text[0..len), if any.
inline std::optional<usize> memrchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  usize i = detail::memrchr_index(x, text, len);
  if (i == detail::NONE) return std::nullopt;
  return i;
}

inline std::optional<usize> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memchr(x, text.data(), text.size());
}
inline std::optional<usize> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memrchr(x, text.data(), text.size());
}

} // namespace tavo::memchr
