// The byte searches of the platform layer: the first occurrence is the C library's memchr (the
// system's own vectorised search), the last is the library's memrchr, which every platform has.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include <tavo/memchr.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

inline std::optional<usize> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  if (text.empty()) return std::nullopt;
  const void* p = std::memchr(text.data(), x, text.size());
  if (p == nullptr) return std::nullopt;
  return static_cast<usize>(static_cast<const std::uint8_t*>(p) - text.data());
}

inline std::optional<usize> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return tavo::memchr::memrchr(x, text);
}

} // namespace tavo::sys::unix
