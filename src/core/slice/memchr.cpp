// Byte search. The portable scan reads two aligned 8-byte words at a time and tests them for a
// zero byte after XOR with the repeated needle byte; on x86-64 the vector loop of
// memchr_vector.hpp meets the same contract 64 bytes at a time with SSE2 (always present), or
// 128 with AVX2 (memchr_avx2.cpp) or 256 with AVX-512 (memchr_avx512.cpp) when the processor has
// them. Texts of up to 64 bytes are searched on x86-64 by at most four 16-byte compares, before
// any per-processor choice is made.
#include "core/slice/memchr_impl.hpp"

#include <cstring>

#if defined(__x86_64__)
#include "core/slice/memchr_vector.hpp"
#endif

namespace tavo::inline TAVO_ABI::memchr {
namespace detail {

constexpr std::uint64_t LO = 0x0101010101010101ull;
constexpr std::uint64_t HI = 0x8080808080808080ull;

inline bool contains_zero_byte(std::uint64_t w) {
  return ((w - LO) & ~w & HI) != 0;
}

inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Distance from p to the next 8-byte-aligned address.
inline usize align_offset8(const std::uint8_t* p) {
  return (8 - (reinterpret_cast<std::uintptr_t>(p) & 7)) & 7;
}

inline usize scan_fw(std::uint8_t x, const std::uint8_t* t, usize from, usize to) {
  for (usize i = from; i < to; ++i)
    if (t[i] == x) return i;
  return NONE;
}

inline usize scan_bw(std::uint8_t x, const std::uint8_t* t, usize from, usize to) {
  for (usize i = to; i > from; --i)
    if (t[i - 1] == x) return i - 1;
  return NONE;
}

usize memchr_portable(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len < 16) return scan_fw(x, text, 0, len);
  const std::uint64_t rep = LO * x;
  usize offset = align_offset8(text);
  if (offset > len) offset = len;
  if (usize i = scan_fw(x, text, 0, offset); i != NONE) return i;
  while (offset <= len - 16) {
    std::uint64_t u = load_word(text + offset) ^ rep;
    std::uint64_t v = load_word(text + offset + 8) ^ rep;
    if (contains_zero_byte(u) || contains_zero_byte(v)) break;
    offset += 16;
  }
  return scan_fw(x, text, offset, len);
}

usize memrchr_portable(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  const std::uint64_t rep = LO * x;
  usize prefix = align_offset8(text);
  if (prefix > len) prefix = len;
  usize suffix = (len - prefix) % 16;
  usize offset = len - suffix;
  if (usize i = scan_bw(x, text, offset, len); i != NONE) return i;
  while (offset > prefix) {
    std::uint64_t u = load_word(text + offset - 16) ^ rep;
    std::uint64_t v = load_word(text + offset - 8) ^ rep;
    if (contains_zero_byte(u) || contains_zero_byte(v)) break;
    offset -= 16;
  }
  return scan_bw(x, text, 0, offset);
}

#if defined(__x86_64__)
// Texts of 1 to 64 bytes: the compares of the inline path in memchr.hpp.
inline usize short_fw(std::uint8_t x, const std::uint8_t* t, usize n) {
  std::uint64_t m = short_matches(x, t, n);
  return m ? usize(__builtin_ctzll(m)) : NONE;
}
inline usize short_bw(std::uint8_t x, const std::uint8_t* t, usize n) {
  std::uint64_t m = short_matches(x, t, n);
  return m ? usize(63 - __builtin_clzll(m)) : NONE;
}

usize memchr_sse2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n <= 64) return n ? short_fw(x, t, n) : NONE;
  return find_forward<dispatch::Sse2>(x, t, n);
}
usize memrchr_sse2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n <= 64) return n ? short_bw(x, t, n) : NONE;
  return find_backward<dispatch::Sse2>(x, t, n);
}
#endif

namespace {
constexpr dispatch::Variant<SearchFn> FORWARD_VARIANTS[] = {
    {"portable", dispatch::Level::Portable, memchr_portable},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, memchr_sse2},
    {"avx2", dispatch::Level::Avx2, memchr_avx2},
    {"avx512", dispatch::Level::Avx512, memchr_avx512},
#endif
};
constexpr dispatch::Variant<SearchFn> BACKWARD_VARIANTS[] = {
    {"portable", dispatch::Level::Portable, memrchr_portable},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, memrchr_sse2},
    {"avx2", dispatch::Level::Avx2, memrchr_avx2},
    {"avx512", dispatch::Level::Avx512, memrchr_avx512},
#endif
};
} // namespace

std::span<const dispatch::Variant<SearchFn>> forward_variants() noexcept {
  return FORWARD_VARIANTS;
}
std::span<const dispatch::Variant<SearchFn>> backward_variants() noexcept {
  return BACKWARD_VARIANTS;
}

namespace {
constinit dispatch::Dispatch<SearchFn> FORWARD{forward_variants};
constinit dispatch::Dispatch<SearchFn> BACKWARD{backward_variants};
} // namespace

} // namespace detail

#if defined(__x86_64__)
// Texts of up to 64 bytes are searched here, without the indirect call; n - 1 wraps for the
// empty text, which is never read.
usize detail::memchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len - 1 < 64) return detail::short_fw(x, text, len);
  if (len == 0) return detail::NONE;
  return detail::FORWARD(x, text, len);
}
usize detail::memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len - 1 < 64) return detail::short_bw(x, text, len);
  if (len == 0) return detail::NONE;
  return detail::BACKWARD(x, text, len);
}
#else
namespace {
// Bytes of w equal to zero: exact for the lowest one (higher ones may be false positives).
inline std::uint64_t zero_bytes(std::uint64_t w) {
  return (w - detail::LO) & ~w & detail::HI;
}
// Bytes of w equal to zero, exact everywhere (for searching from the top).
inline std::uint64_t zero_bytes_exact(std::uint64_t w) {
  return ~(((w & ~detail::HI) + ~detail::HI) | w | ~detail::HI);
}

// Texts of 8 to 15 bytes: two overlapping words.
inline usize short_fw(std::uint8_t x, const std::uint8_t* t, usize n) {
  std::uint64_t rep = detail::LO * x;
  if (std::uint64_t z = zero_bytes(detail::load_word(t) ^ rep))
    return usize(__builtin_ctzll(z) / 8);
  if (std::uint64_t z = zero_bytes(detail::load_word(t + n - 8) ^ rep))
    return n - 8 + usize(__builtin_ctzll(z) / 8);
  return detail::NONE;
}
inline usize short_bw(std::uint8_t x, const std::uint8_t* t, usize n) {
  std::uint64_t rep = detail::LO * x;
  if (std::uint64_t z = zero_bytes_exact(detail::load_word(t + n - 8) ^ rep))
    return n - 8 + usize(63 - __builtin_clzll(z)) / 8;
  if (std::uint64_t z = zero_bytes_exact(detail::load_word(t) ^ rep))
    return usize(63 - __builtin_clzll(z)) / 8;
  return detail::NONE;
}
} // namespace

// Short texts are searched here, without the indirect call.
usize detail::memchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len < 16) {
    if (len >= 8) return short_fw(x, text, len);
    return detail::scan_fw(x, text, 0, len);
  }
  return detail::FORWARD(x, text, len);
}
usize detail::memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len < 16) {
    if (len >= 8) return short_bw(x, text, len);
    return detail::scan_bw(x, text, 0, len);
  }
  return detail::BACKWARD(x, text, len);
}
#endif

} // namespace tavo::memchr
