// layer: core
/// \file
/// Byte search: the first or last position of a byte in a byte string. Used by the character
/// searcher, line splitting and path parsing; nothing here allocates.
///
/// **Reads past a short text.** On x86-64, texts of up to 64 bytes are searched inline, with the
/// 16-byte compares every x86-64 processor has (through the compiler's vector types, so no
/// intrinsics header comes along): for short texts a call costs as much as the search.
///
/// A text shorter than 16 bytes is read with one 16-byte load that may reach past one of its ends,
/// but never out of the 4 KiB blocks holding its first and last bytes (4 KiB being the smallest
/// page), so only mapped memory is read, and the bytes outside the text are masked off. This code
/// is inline, so it is compiled into the programs that use the library, and their own sanitizer
/// builds and Valgrind runs meet it too: a checker of memory accesses takes such a read for an
/// overflow, or for a use of freed memory. Defining TAVO_EXACT_READS (to anything) chooses the
/// exact form, which copies a short text into a local block first and reads nothing outside the
/// text. It is defined here under the address, hardware-assisted address, thread and memory
/// sanitizers of g++ and clang. Valgrind cannot be detected at compile time: compile a program
/// meant to run under it with -DTAVO_EXACT_READS, or suppress the reports.
///
/// Example (examples/doc/str.cpp, whose searches for a character use it):
/// \include str.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <tavo/config.hpp>

// Which form this translation unit uses (see the overview): the exact one under the memory
// checkers the compiler announces.
#if !defined(TAVO_EXACT_READS)
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_HWADDRESS__)
#define TAVO_EXACT_READS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(hwaddress_sanitizer) ||                      \
    __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVO_EXACT_READS 1
#endif
#endif
#endif

// The two forms have names of their own (an inline namespace each), so translation units built
// either way can share a program without breaking the one-definition rule.
#if defined(TAVO_EXACT_READS)
#define TAVO_DETAIL_READS exact_reads
#else
#define TAVO_DETAIL_READS block_reads
#endif

/// Byte search.
namespace tavo::inline TAVO_ABI::memchr {

namespace detail {
inline constexpr usize NONE = ~usize(0);
// The searches proper: an index, or NONE. (An optional returned from out of line costs a
// store-forwarding stall on every call; built inline it stays in registers.)
TAVO_API usize memchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;
TAVO_API usize memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;

inline namespace TAVO_DETAIL_READS {
// Whether this translation unit's short search reads only the text's own bytes.
#if defined(TAVO_EXACT_READS)
inline constexpr bool EXACT_READS = true;
#else
inline constexpr bool EXACT_READS = false;
#endif
} // namespace TAVO_DETAIL_READS

#if defined(__x86_64__)
using Bytes16 = char __attribute__((vector_size(16)));

inline namespace TAVO_DETAIL_READS {

inline std::uint64_t match16(Bytes16 x16, const std::uint8_t* p) {
  // A copy is an unaligned load under both compilers (clang keeps the vector's own alignment on
  // a typedef that asks for less, and would load with movdqa).
  Bytes16 v;
  __builtin_memcpy(&v, p, sizeof v);
  return std::uint32_t(__builtin_ia32_pmovmskb128(Bytes16(v == x16)));
}

// Bit i set where text[i] == x, for 1 <= len <= 64. From 16 bytes on, the loads at `text` and
// ending at text + len stay inside the text.
#if !defined(TAVO_EXACT_READS)
// The compiler's bounds warnings would take the short text's load for an overflow.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
inline std::uint64_t short_matches(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  const Bytes16 x16 = Bytes16{} + static_cast<char>(x);
  if (len <= 16) {
#if defined(TAVO_EXACT_READS)
    alignas(16) std::uint8_t block[16] = {};
    __builtin_memcpy(block, text, len);
    return match16(x16, block) & ((std::uint64_t(1) << len) - 1);
#else
    constexpr std::uintptr_t BLOCK = 4096;
    if ((reinterpret_cast<std::uintptr_t>(text) & (BLOCK - 1)) <= BLOCK - 16) [[likely]]
      return match16(x16, text) & ((std::uint64_t(1) << len) - 1);
    // text is within 16 bytes of a block's end, so the 16 bytes ending at text + len start
    // in its block.
    return match16(x16, text + len - 16) >> (16 - len);
#endif
  }
  if (len <= 32) return match16(x16, text) | match16(x16, text + len - 16) << (len - 16);
  std::uint64_t head = match16(x16, text) | match16(x16, text + 16) << 16;
  std::uint64_t tail = match16(x16, text + len - 32) | match16(x16, text + len - 16) << 16;
  return head | tail << (len - 32);
}
#if !defined(TAVO_EXACT_READS)
#pragma GCC diagnostic pop
#endif
} // namespace TAVO_DETAIL_READS
#endif
} // namespace detail

inline namespace TAVO_DETAIL_READS {

/// The first index of `x` in text[0..len), or nullopt.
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
/// The last index of `x` in text[0..len), or nullopt.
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

/// The first index of `x` in `text`, or nullopt.
inline std::optional<usize> memchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memchr(x, text.data(), text.size());
}
/// The last index of `x` in `text`, or nullopt.
inline std::optional<usize> memrchr(std::uint8_t x, std::span<const std::uint8_t> text) noexcept {
  return memrchr(x, text.data(), text.size());
}

} // namespace TAVO_DETAIL_READS

} // namespace tavo::memchr
