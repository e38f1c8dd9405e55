// The table of searches from a node down to the pair with a given 8-byte integer key (see
// btree_search.hpp): the portable rank counts the keys below the probe one by one; the AVX2 one
// (btree_search_avx2.cpp) compares four at a time.
#include "alloc/collections/btree_search.hpp"

namespace tavo::inline TAVO_ABI::collections::btree::detail {

WordSearch search_words_portable(const unsigned char* node, usize height, std::uint64_t key,
                                 WordLayout layout) noexcept {
  // Flipping the top bit of unsigned words makes a signed comparison order them.
  const auto probe = std::int64_t(key ^ layout.flip);
  return descend(node, height, key, layout, [&](const unsigned char* keys, usize n) {
    usize i = 0;
    for (usize j = 0; j < n; ++j) {
      std::uint64_t w;
      std::memcpy(&w, keys + 8 * j, sizeof w);
      i += std::int64_t(w ^ layout.flip) < probe;
    }
    return i;
  });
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
