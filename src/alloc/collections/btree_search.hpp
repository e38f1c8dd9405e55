// The ordered map's search for 8-byte integer keys, side by side: the portable scan and the
// AVX2 compare of four keys at a time, both ranks of the one descent below. search_words
// (tavo/detail/btree_node.hpp) picks one once; tests run every variant against the portable one.
#pragma once

#include <cstring>
#include <span>

#include <tavo/detail/btree_node.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::collections::btree::detail {

using WordSearchFn = WordSearch (*)(const unsigned char* node, usize height, std::uint64_t key,
                                    WordLayout layout) noexcept;

WordSearch search_words_portable(const unsigned char* node, usize height, std::uint64_t key,
                                 WordLayout layout) noexcept;
WordSearch search_words_avx2(const unsigned char* node, usize height, std::uint64_t key,
                             WordLayout layout) noexcept;

// Every variant compiled into this build, the portable one first.
TAVO_API std::span<const dispatch::Variant<WordSearchFn>> word_search_variants() noexcept;

namespace {

// From a node down to the pair with `key`, or to the leaf edge where it would go. In each node
// the number of keys below the probe, `rank(keys, len)`, is the index of the pair or child to
// take (the keys are sorted). Internal linkage: the AVX2 file instantiates it too.
template <class Rank>
WordSearch descend(const unsigned char* node, usize height, std::uint64_t key, WordLayout layout,
                   Rank rank) {
  for (;;) {
    std::uint16_t len;
    std::memcpy(&len, node + layout.len, sizeof len);
    const unsigned char* keys = node + WORD_KEYS_OFFSET;
    if (height > 0) {
      __builtin_prefetch(node + layout.edges);
      __builtin_prefetch(node + layout.edges + 8 * CAPACITY);
    }
    usize i = rank(keys, usize(len));
    std::uint64_t at;
    // Read before the test of i: with i == len == CAPACITY it is the first value slot, still in
    // the node.
    std::memcpy(&at, keys + 8 * i, sizeof at);
    if (i < len && at == key) return {node, height, i, true};
    if (height == 0) return {node, 0, i, false};
    const unsigned char* child;
    std::memcpy(&child, node + layout.edges + 8 * i, sizeof child);
    node = child;
    --height;
  }
}

} // namespace
} // namespace tavo::collections::btree::detail
