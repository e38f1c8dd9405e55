// Search from a node down to the pair with a given 8-byte integer key, or to the leaf edge where
// it would go: in each node, the number of keys below the probe is the index of the pair or
// child to take (the keys are sorted). The portable form counts them one by one; the AVX2 form
// (btree_search_avx2.cpp) compares four at a time.
#include "alloc/collections/btree_search.hpp"

#include <cstring>

namespace tavo::inline TAVO_ABI::collections::btree::detail {

namespace {
std::uint64_t load_word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
} // namespace

WordSearch search_words_portable(const unsigned char* node, usize height, std::uint64_t key,
                                 WordLayout layout) noexcept {
  // Flipping the top bit of unsigned words makes a signed comparison order them.
  const auto probe = std::int64_t(key ^ layout.flip);
  for (;;) {
    std::uint16_t len;
    std::memcpy(&len, node + layout.len, sizeof len);
    const unsigned char* keys = node + WORD_KEYS_OFFSET;
    if (height > 0) {
      __builtin_prefetch(node + layout.edges);
      __builtin_prefetch(node + layout.edges + 8 * CAPACITY);
    }
    usize n = len, i = 0;
    for (usize j = 0; j < n; ++j) i += std::int64_t(load_word(keys + 8 * j) ^ layout.flip) < probe;
    if (i < n && load_word(keys + 8 * i) == key) return {node, height, i, true};
    if (height == 0) return {node, 0, i, false};
    const unsigned char* child;
    std::memcpy(&child, node + layout.edges + 8 * i, sizeof child);
    node = child;
    --height;
  }
}

namespace {
constexpr dispatch::Variant<WordSearchFn> VARIANTS[] = {
    {"portable", dispatch::Level::Portable, search_words_portable},
#if defined(__x86_64__)
    {"avx2", dispatch::Level::Avx2, search_words_avx2},
#endif
};
constinit dispatch::Dispatch<WordSearchFn> SEARCH{word_search_variants};
} // namespace

std::span<const dispatch::Variant<WordSearchFn>> word_search_variants() noexcept {
  return VARIANTS;
}

WordSearch search_words(const void* node, usize height, std::uint64_t key,
                        WordLayout layout) noexcept {
  return SEARCH(static_cast<const unsigned char*>(node), height, key, layout);
}

} // namespace tavo::collections::btree::detail
