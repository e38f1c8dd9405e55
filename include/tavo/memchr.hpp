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

#if defined(__x86_64__)
// Texts of up to 64 bytes are searched inline, with the 16-byte compares every x86-64 processor
// has (through the compiler's vector types, so no intrinsics header comes along): for short texts
// a call costs as much as the search.
using Bytes16 = char __attribute__((vector_size(16)));

// The reads past a short text's end (see below) are deliberate: the address sanitizer and the
// compiler's bounds warnings would take them for overflows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
[[gnu::no_sanitize_address]] inline std::uint64_t match16(Bytes16 x16, const std::uint8_t* p) {
  // A copy is an unaligned load under both compilers (clang keeps the vector's own alignment on
  // a typedef that asks for less, and would load with movdqa).
  Bytes16 v;
  __builtin_memcpy(&v, p, sizeof v);
  return std::uint32_t(__builtin_ia32_pmovmskb128(Bytes16(v == x16)));
}
#pragma GCC diagnostic pop

// Bit i set where text[i] == x, for 1 <= len <= 64. A 16-byte load at `text` or ending at
// text + len may reach past one end of a text shorter than 16 bytes, but never out of the 4 KiB
// blocks holding its first and last bytes (4 KiB being the smallest page), so only mapped memory
// is read; bytes outside the text are masked off.
[[gnu::no_sanitize_address]] inline std::uint64_t short_matches(std::uint8_t x,
                                                                const std::uint8_t* text,
                                                                usize len) noexcept {
  constexpr std::uintptr_t BLOCK = 4096;
  const Bytes16 x16 = Bytes16{} + static_cast<char>(x);
  if (len <= 16) {
    if ((reinterpret_cast<std::uintptr_t>(text) & (BLOCK - 1)) <= BLOCK - 16) [[likely]]
      return match16(x16, text) & ((std::uint64_t(1) << len) - 1);
    // text is within 16 bytes of a block's end, so the 16 bytes ending at text + len start
    // in its block.
    return match16(x16, text + len - 16) >> (16 - len);
  }
  if (len <= 32) return match16(x16, text) | match16(x16, text + len - 16) << (len - 16);
  std::uint64_t head = match16(x16, text) | match16(x16, text + 16) << 16;
  std::uint64_t tail = match16(x16, text + len - 32) | match16(x16, text + len - 16) << 16;
  return head | tail << (len - 32);
}
#endif
} // namespace detail

// First index of `x` in text[0..len), if any.
inline std::optional<usize> memchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
#if defined(__x86_64__)
  // len - 1 wraps for the empty text, which is never read.
  if (len - 1 < 64) [[likely]] {
    if (std::uint64_t m = detail::short_matches(x, text, len)) return usize(__builtin_ctzll(m));
    return std::nullopt;
  }
#endif
  usize i = detail::memchr_index(x, text, len);
  if (i == detail::NONE) return std::nullopt;
  return i;
}
// Last index of `x` in text[0..len), if any.
inline std::optional<usize> memrchr(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
#if defined(__x86_64__)
  if (len - 1 < 64) [[likely]] {
    if (std::uint64_t m = detail::short_matches(x, text, len))
      return usize(63 - __builtin_clzll(m));
    return std::nullopt;
  }
#endif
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
