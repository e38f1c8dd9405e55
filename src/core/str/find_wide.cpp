// SSE2 and AVX2 forms of the wide substring filter (see find_wide.hpp).
#include "core/str/find_wide.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavo::str::pattern::detail {
namespace {

// Verification may cost this many times the distance scanned (plus a constant) before the
// filter hands over to Two-Way.
inline bool over_budget(usize spent, usize scanned) {
  return spent > 4 * scanned + 4096;
}

inline std::optional<usize> scalar_tail(const std::uint8_t* h, usize n, usize i,
                                        const std::uint8_t* nd, usize m, usize& resume) {
  for (usize last = n - m; i <= last; ++i)
    if (h[i] == nd[0] && h[i + m - 1] == nd[m - 1] && std::memcmp(h + i + 1, nd + 1, m - 2) == 0)
      return i;
  resume = n;
  return std::nullopt;
}

#if defined(__x86_64__)
std::optional<usize> wide_sse2(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd,
                               usize m, usize& resume) noexcept {
  const __m128i first = _mm_set1_epi8(static_cast<char>(nd[0]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(nd[m - 1]));
  usize spent = 0, i = from;
  // Block i covers the starts i .. i + 15, whose last bytes end before n.
  while (i + 16 + m - 1 <= n) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
    unsigned mask = unsigned(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask) {
      usize pos = i + usize(__builtin_ctz(mask));
      if (std::memcmp(h + pos + 1, nd + 1, m - 2) == 0) return pos;
      spent += m;
      if (over_budget(spent, pos - from)) {
        resume = pos;
        return std::nullopt;
      }
      mask &= mask - 1;
    }
    i += 16;
  }
  return scalar_tail(h, n, i, nd, m, resume);
}

__attribute__((target("avx2"))) std::optional<usize> wide_avx2(const std::uint8_t* h, usize n,
                                                               usize from, const std::uint8_t* nd,
                                                               usize m, usize& resume) noexcept {
  const __m256i first = _mm256_set1_epi8(static_cast<char>(nd[0]));
  const __m256i last = _mm256_set1_epi8(static_cast<char>(nd[m - 1]));
  usize spent = 0, i = from;
  // Two blocks per step while no candidate shows up: the common case in real text.
  while (i + 64 + m - 1 <= n) {
    const __m256i* p = reinterpret_cast<const __m256i*>(h + i);
    const __m256i* q = reinterpret_cast<const __m256i*>(h + i + m - 1);
    __m256i x = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(p), first),
                                 _mm256_cmpeq_epi8(_mm256_loadu_si256(q), last));
    __m256i y = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(p + 1), first),
                                 _mm256_cmpeq_epi8(_mm256_loadu_si256(q + 1), last));
    if (!_mm256_testz_si256(_mm256_or_si256(x, y), _mm256_or_si256(x, y))) break;
    i += 64;
  }
  while (i + 32 + m - 1 <= n) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + m - 1));
    std::uint32_t mask = std::uint32_t(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    while (mask) {
      usize pos = i + usize(__builtin_ctz(mask));
      if (std::memcmp(h + pos + 1, nd + 1, m - 2) == 0) return pos;
      spent += m;
      if (over_budget(spent, pos - from)) {
        resume = pos;
        return std::nullopt;
      }
      mask &= mask - 1;
    }
    i += 32;
  }
  return scalar_tail(h, n, i, nd, m, resume);
}

#endif

// Hands the whole search to Two-Way.
std::optional<usize> no_filter(const std::uint8_t*, usize, usize from, const std::uint8_t*, usize,
                               usize& resume) noexcept {
  resume = from;
  return std::nullopt;
}

constexpr dispatch::Variant<WideFind> VARIANTS[] = {
    {"two-way", dispatch::Level::Portable, no_filter},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, wide_sse2},
    {"avx2", dispatch::Level::Avx2, wide_avx2},
#endif
};
} // namespace

std::span<const dispatch::Variant<WideFind>> wide_variants() noexcept {
  return VARIANTS;
}

namespace {
constinit dispatch::Dispatch<WideFind> CHOSEN{wide_variants};
} // namespace

WideFind wide_find() noexcept {
  return CHOSEN.get();
}
void set_wide_find(WideFind f) noexcept {
  CHOSEN.set(f);
}

} // namespace tavo::str::pattern::detail
