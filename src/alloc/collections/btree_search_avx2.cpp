// The AVX2 search of nodes with 8-byte integer keys: all eleven key slots are compared with the
// probe in three 4-lane compares, and the slots past the node's length are masked off. The loads
// stay inside the node (the last one ends in the value slots), whatever its length. This file is
// compiled with -mavx2 and is only called on processors that have it.
#if defined(__x86_64__)
#include <immintrin.h>

#include "alloc/collections/btree_search.hpp"

#include <cstring>

namespace tavo::inline TAVO_ABI::collections::btree::detail {

WordSearch search_words_avx2(const unsigned char* node, usize height, std::uint64_t key,
                             WordLayout layout) noexcept {
  const __m256i flip = _mm256_set1_epi64x(static_cast<long long>(layout.flip));
  const __m256i probe = _mm256_set1_epi64x(static_cast<long long>(key ^ layout.flip));
  for (;;) {
    std::uint16_t len;
    std::memcpy(&len, node + layout.len, sizeof len);
    const unsigned char* keys = node + WORD_KEYS_OFFSET;
    if (height > 0) {
      __builtin_prefetch(node + layout.edges);
      __builtin_prefetch(node + layout.edges + 8 * CAPACITY);
    }
    auto below = [&](usize at) {
      __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + at));
      __m256i gt = _mm256_cmpgt_epi64(probe, _mm256_xor_si256(k, flip));
      return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(gt)));
    };
    unsigned mask = below(0) | below(32) << 4 | below(64) << 8;
    // The keys are sorted, so the live bits are a run from bit 0: its length is the index.
    mask &= (1u << len) - 1;
    usize i = usize(__builtin_ctz(~mask));
    std::uint64_t at;
    std::memcpy(&at, keys + 8 * i, sizeof at);
    if (i < len && at == key) return {node, height, i, true};
    if (height == 0) return {node, 0, i, false};
    const unsigned char* child;
    std::memcpy(&child, node + layout.edges + 8 * i, sizeof child);
    node = child;
    --height;
  }
}

} // namespace tavo::collections::btree::detail
#endif
