// The property lookups over the generated skip lists and bit sets.
#include <tavo/unicode.hpp>

#include <algorithm>

#include "core/unicode/tables/property_tables.hpp"

namespace tavo::inline TAVO_ABI::unicode::unicode_data {

namespace {

// A skip list: headers (next run's start code point in the low 21 bits, the run's first offset
// in the high 11) over byte lengths of alternating outside/inside ranges.
template <usize R, usize O>
bool skip_search(char32_t c, const std::uint32_t (&runs)[R], const std::uint8_t (&offsets)[O]) {
  const std::uint32_t key = static_cast<std::uint32_t>(c) << 11;
  // Only the low 21 bits take part: both sides shifted left by 11. An exact match at k means c
  // starts run k + 1.
  const std::uint32_t* it = std::upper_bound(
      runs, runs + R, key, [](std::uint32_t k, std::uint32_t h) { return k < (h << 11); });
  usize last_idx = static_cast<usize>(it - runs);
  if (last_idx == R) return false; // not a scalar value: the last run ends at 0x110000
  usize offset_idx = runs[last_idx] >> 21;
  usize length = last_idx + 1 < R ? (runs[last_idx + 1] >> 21) - offset_idx : O - offset_idx;
  std::uint32_t prev = last_idx > 0 ? runs[last_idx - 1] & 0x1FFFFF : 0;
  std::uint32_t total = static_cast<std::uint32_t>(c) - prev;
  std::uint32_t sum = 0;
  for (usize k = 0; k + 1 < length; ++k) {
    sum += offsets[offset_idx];
    if (sum > total) break;
    ++offset_idx;
  }
  return offset_idx % 2 == 1;
}

// A bit set: chunk map -> index chunk -> word number -> stored or derived 64-bit word.
template <usize N, usize I, usize C, usize M>
bool bitset_search(char32_t c, const std::uint8_t (&chunks_map)[N],
                   const std::uint8_t (&index_chunks)[I][16], const std::uint64_t (&canonical)[C],
                   const std::uint8_t (&mapping)[M][2]) {
  usize word = c / 64;
  usize chunk = word / 16;
  if (chunk >= N) return false;
  usize k = index_chunks[chunks_map[chunk]][word % 16];
  std::uint64_t w;
  if (k < C) {
    w = canonical[k];
  } else {
    const std::uint8_t* m = mapping[k - C];
    w = canonical[m[0]];
    if (m[1] & 0x40) w = ~w;
    unsigned amount = m[1] & 0x3F;
    if (m[1] & 0x80)
      w >>= amount;
    else
      w = (w << amount) | (w >> ((64 - amount) & 63));
  }
  return (w >> (c % 64)) & 1;
}

} // namespace

#define TAVO_SKIP_LIST(name)                                                                       \
  bool name::lookup(char32_t c) noexcept {                                                         \
    return skip_search(c, tables::name::SHORT_OFFSET_RUNS, tables::name::OFFSETS);                 \
  }
TAVO_SKIP_LIST(alphabetic)
TAVO_SKIP_LIST(case_ignorable)
TAVO_SKIP_LIST(cased)
TAVO_SKIP_LIST(grapheme_extend)
TAVO_SKIP_LIST(n)
TAVO_SKIP_LIST(white_space)
#undef TAVO_SKIP_LIST

#define TAVO_BIT_SET(name)                                                                         \
  bool name::lookup(char32_t c) noexcept {                                                         \
    using namespace tables::name;                                                                  \
    return bitset_search(c, BITSET_CHUNKS_MAP, BITSET_INDEX_CHUNKS, BITSET_CANONICAL,              \
                         BITSET_MAPPING);                                                          \
  }
TAVO_BIT_SET(lowercase)
TAVO_BIT_SET(uppercase)
#undef TAVO_BIT_SET

} // namespace tavo::unicode::unicode_data
