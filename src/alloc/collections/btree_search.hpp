// The ordered map's search for 8-byte integer keys, side by side: the portable scan and the
// AVX2 compare of four keys at a time. search_words (tavo/detail/btree_node.hpp) picks one once;
// tests run every variant against the portable one.
#pragma once

#include <span>

#include <tavo/detail/btree_node.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::collections::btree::detail {

using WordSearchFn = WordSearch (*)(const unsigned char* node, usize height, std::uint64_t key,
                                    WordLayout layout) noexcept;

WordSearch search_words_portable(const unsigned char* node, usize height, std::uint64_t key,
                                 WordLayout layout) noexcept;
#if defined(__x86_64__)
WordSearch search_words_avx2(const unsigned char* node, usize height, std::uint64_t key,
                             WordLayout layout) noexcept;
#endif

// Every variant compiled into this build, the portable one first.
TAVO_API std::span<const dispatch::Variant<WordSearchFn>> word_search_variants() noexcept;

} // namespace tavo::collections::btree::detail
