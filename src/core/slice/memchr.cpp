// Byte search. The portable scan reads two aligned 8-byte words at a time and tests them for a
// zero byte after XOR with the repeated needle byte; on x86-64 the same contract is met 64 or
// 128 bytes at a time with SSE2 (always present) or AVX2 (when the processor has it).
#include "core/slice/memchr_impl.hpp"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavo::memchr {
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

namespace {
bool always() noexcept {
  return true;
}
} // namespace

usize memchr_portable(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len < 16) return scan_fw(x, text, 0, len);
  const std::uint64_t rep = LO * x;
  usize offset = align_offset8(text);
  if (offset > len) offset = len;
  if (usize i = scan_fw(x, text, 0, offset); i != NONE) return i;
  if (len >= 16) {
    while (offset <= len - 16) {
      std::uint64_t u = load_word(text + offset) ^ rep;
      std::uint64_t v = load_word(text + offset + 8) ^ rep;
      if (contains_zero_byte(u) || contains_zero_byte(v)) break;
      offset += 16;
    }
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
namespace {

// SSE2: 16-byte lanes, 64 bytes per step over aligned blocks; the ragged ends are covered by
// unaligned loads that overlap the aligned part, so no byte is read outside the text.
inline unsigned mask16(__m128i v, __m128i x) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, x)));
}

usize memchr_sse2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n < 16) return scan_fw(x, t, 0, n);
  const __m128i vx = _mm_set1_epi8(static_cast<char>(x));
  if (unsigned m = mask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), vx))
    return usize(__builtin_ctz(m));
  usize i = 16 - (reinterpret_cast<std::uintptr_t>(t) & 15);
  while (i + 64 <= n) {
    const __m128i* p = reinterpret_cast<const __m128i*>(t + i);
    __m128i a = _mm_cmpeq_epi8(_mm_load_si128(p), vx);
    __m128i b = _mm_cmpeq_epi8(_mm_load_si128(p + 1), vx);
    __m128i c = _mm_cmpeq_epi8(_mm_load_si128(p + 2), vx);
    __m128i d = _mm_cmpeq_epi8(_mm_load_si128(p + 3), vx);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
      std::uint64_t m = unsigned(_mm_movemask_epi8(a)) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48);
      return i + usize(__builtin_ctzll(m));
    }
    i += 64;
  }
  while (i + 16 <= n) {
    if (unsigned m = mask16(_mm_load_si128(reinterpret_cast<const __m128i*>(t + i)), vx))
      return i + usize(__builtin_ctz(m));
    i += 16;
  }
  if (i < n) {
    unsigned m = mask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + n - 16)), vx);
    m &= ~0u << (i - (n - 16));
    if (m) return n - 16 + usize(__builtin_ctz(m));
  }
  return NONE;
}

usize memrchr_sse2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n < 16) return scan_bw(x, t, 0, n);
  const __m128i vx = _mm_set1_epi8(static_cast<char>(x));
  if (unsigned m = mask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + n - 16)), vx))
    return n - 16 + usize(31 - __builtin_clz(m));
  // i: end of the part not yet examined, rounded down to a 16-byte boundary.
  usize i = n - ((reinterpret_cast<std::uintptr_t>(t) + n) & 15);
  if (i == n) i -= 16;
  while (i >= 64) {
    const __m128i* p = reinterpret_cast<const __m128i*>(t + i - 64);
    __m128i a = _mm_cmpeq_epi8(_mm_load_si128(p), vx);
    __m128i b = _mm_cmpeq_epi8(_mm_load_si128(p + 1), vx);
    __m128i c = _mm_cmpeq_epi8(_mm_load_si128(p + 2), vx);
    __m128i d = _mm_cmpeq_epi8(_mm_load_si128(p + 3), vx);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) {
      std::uint64_t m = unsigned(_mm_movemask_epi8(a)) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(b))) << 16) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(c))) << 32) |
                        (std::uint64_t(unsigned(_mm_movemask_epi8(d))) << 48);
      return i - 64 + usize(63 - __builtin_clzll(m));
    }
    i -= 64;
  }
  while (i >= 16) {
    if (unsigned m = mask16(_mm_load_si128(reinterpret_cast<const __m128i*>(t + i - 16)), vx))
      return i - 16 + usize(31 - __builtin_clz(m));
    i -= 16;
  }
  if (i > 0) {
    unsigned m = mask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), vx);
    m &= (1u << i) - 1;
    if (m) return usize(31 - __builtin_clz(m));
  }
  return NONE;
}

// AVX2: the same shape with 32-byte lanes, 128 bytes per step.
#define TAVO_AVX2 __attribute__((target("avx2")))

TAVO_AVX2 inline std::uint32_t mask32(__m256i v, __m256i x) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, x)));
}

TAVO_AVX2 usize memchr_avx2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n < 32) return memchr_sse2(x, t, n);
  const __m256i vx = _mm256_set1_epi8(static_cast<char>(x));
  if (std::uint32_t m = mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), vx))
    return usize(__builtin_ctz(m));
  usize i = 32 - (reinterpret_cast<std::uintptr_t>(t) & 31);
  while (i + 128 <= n) {
    const __m256i* p = reinterpret_cast<const __m256i*>(t + i);
    __m256i a = _mm256_cmpeq_epi8(_mm256_load_si256(p), vx);
    __m256i b = _mm256_cmpeq_epi8(_mm256_load_si256(p + 1), vx);
    __m256i c = _mm256_cmpeq_epi8(_mm256_load_si256(p + 2), vx);
    __m256i d = _mm256_cmpeq_epi8(_mm256_load_si256(p + 3), vx);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)))) {
      std::uint64_t lo = std::uint32_t(_mm256_movemask_epi8(a)) |
                         (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(b))) << 32);
      if (lo) return i + usize(__builtin_ctzll(lo));
      std::uint64_t hi = std::uint32_t(_mm256_movemask_epi8(c)) |
                         (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(d))) << 32);
      return i + 64 + usize(__builtin_ctzll(hi));
    }
    i += 128;
  }
  while (i + 32 <= n) {
    if (std::uint32_t m = mask32(_mm256_load_si256(reinterpret_cast<const __m256i*>(t + i)), vx))
      return i + usize(__builtin_ctz(m));
    i += 32;
  }
  if (i < n) {
    std::uint32_t m = mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + n - 32)), vx);
    m &= ~0u << (i - (n - 32));
    if (m) return n - 32 + usize(__builtin_ctz(m));
  }
  return NONE;
}

TAVO_AVX2 usize memrchr_avx2(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  if (n < 32) return memrchr_sse2(x, t, n);
  const __m256i vx = _mm256_set1_epi8(static_cast<char>(x));
  if (std::uint32_t m =
          mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + n - 32)), vx))
    return n - 32 + usize(31 - __builtin_clz(m));
  usize i = n - ((reinterpret_cast<std::uintptr_t>(t) + n) & 31);
  if (i == n) i -= 32;
  while (i >= 128) {
    const __m256i* p = reinterpret_cast<const __m256i*>(t + i - 128);
    __m256i a = _mm256_cmpeq_epi8(_mm256_load_si256(p), vx);
    __m256i b = _mm256_cmpeq_epi8(_mm256_load_si256(p + 1), vx);
    __m256i c = _mm256_cmpeq_epi8(_mm256_load_si256(p + 2), vx);
    __m256i d = _mm256_cmpeq_epi8(_mm256_load_si256(p + 3), vx);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d)))) {
      std::uint64_t hi = std::uint32_t(_mm256_movemask_epi8(c)) |
                         (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(d))) << 32);
      if (hi) return i - 64 + usize(63 - __builtin_clzll(hi));
      std::uint64_t lo = std::uint32_t(_mm256_movemask_epi8(a)) |
                         (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(b))) << 32);
      return i - 128 + usize(63 - __builtin_clzll(lo));
    }
    i -= 128;
  }
  while (i >= 32) {
    if (std::uint32_t m =
            mask32(_mm256_load_si256(reinterpret_cast<const __m256i*>(t + i - 32)), vx))
      return i - 32 + usize(31 - __builtin_clz(m));
    i -= 32;
  }
  if (i > 0) {
    std::uint32_t m = mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), vx);
    m &= (i >= 32) ? ~0u : ((1u << i) - 1);
    if (m) return usize(31 - __builtin_clz(m));
  }
  return NONE;
}

bool has_avx2() noexcept {
  return __builtin_cpu_supports("avx2");
}

} // namespace
#endif

std::span<const Variant> variants() noexcept {
  static constexpr Variant all[] = {
    {"portable", memchr_portable, memrchr_portable, always},
#if defined(__x86_64__)
    {"sse2", memchr_sse2, memrchr_sse2, always},
    {"avx2", memchr_avx2, memrchr_avx2, has_avx2},
#endif
  };
  return all;
}

} // namespace detail

namespace {
// The widest variant the processor runs, chosen on first use. A lock-free word rather than a
// guarded static: racing first calls choose the same pointer.
detail::SearchFn pick(bool forward) noexcept {
  auto vs = detail::variants();
  for (usize i = vs.size(); i-- > 0;)
    if (vs[i].available()) return forward ? vs[i].forward : vs[i].backward;
  return forward ? detail::memchr_portable : detail::memrchr_portable;
}
usize resolve_fw(std::uint8_t, const std::uint8_t*, usize) noexcept;
usize resolve_bw(std::uint8_t, const std::uint8_t*, usize) noexcept;
std::atomic<detail::SearchFn> FORWARD{resolve_fw};
std::atomic<detail::SearchFn> BACKWARD{resolve_bw};
usize resolve_fw(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  detail::SearchFn f = pick(true);
  FORWARD.store(f, std::memory_order_relaxed);
  return f(x, t, n);
}
usize resolve_bw(std::uint8_t x, const std::uint8_t* t, usize n) noexcept {
  detail::SearchFn f = pick(false);
  BACKWARD.store(f, std::memory_order_relaxed);
  return f(x, t, n);
}
} // namespace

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
  return FORWARD.load(std::memory_order_relaxed)(x, text, len);
}
usize detail::memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  if (len < 16) {
    if (len >= 8) return short_bw(x, text, len);
    return detail::scan_bw(x, text, 0, len);
  }
  return BACKWARD.load(std::memory_order_relaxed)(x, text, len);
}

} // namespace tavo::memchr
