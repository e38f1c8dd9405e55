// The AVX2 rank of nodes with 8-byte integer keys: all eleven key slots are compared with the
// probe in three 4-lane compares, and the slots past the node's length are masked off. The loads
// stay inside the node (the last one ends in the value slots), whatever its length. This file is
// compiled with -mavx2 and is only called on processors that have it.
#if defined(__x86_64__)
#include "alloc/collections/btree_search.hpp"
#include "core/dispatch/lanes.hpp"

namespace tavo::inline TAVO_ABI::collections::btree::detail {

WordSearch search_words_avx2(const unsigned char* node, usize height, std::uint64_t key,
                             WordLayout layout) noexcept {
  using S = dispatch::Avx2;
  static_assert(CAPACITY <= 3 * 4);
  const S::V flip = S::splat64(layout.flip);
  const S::V probe = S::splat64(key ^ layout.flip);
  return descend(node, height, key, layout, [&](const unsigned char* keys, usize n) {
    auto below = [&](usize at) {
      return S::mask64(S::gt_i64(probe, S::xor_(S::loadu(keys + at), flip)));
    };
    unsigned mask = below(0) | below(32) << 4 | below(64) << 8;
    // The keys are sorted, so the live bits are a run from bit 0: its length is the index.
    mask &= (1u << n) - 1;
    return usize(__builtin_ctz(~mask));
  });
}

} // namespace tavo::collections::btree::detail
#endif
