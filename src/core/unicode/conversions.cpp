// Full case mappings: a binary search of the generated tables.
#include <tavo/unicode.hpp>

#include <algorithm>
#include <iterator>

#include "core/unicode/tables/conversion_tables.hpp"

namespace tavo::inline TAVO_ABI::unicode::conversions {

namespace {

template <usize N>
std::array<char32_t, 3> lookup(char32_t c, const tables::CaseMapping (&table)[N]) {
  // Needs the table sorted by ascending key. The result is the first entry whose key is not below
  // c, which may belong to a later character.
  const tables::CaseMapping* it =
      std::lower_bound(std::begin(table), std::end(table), c,
                       [](const tables::CaseMapping& e, char32_t k) { return e.key < k; });
  // The end test must come first, as that position has no key to read. A character without an
  // entry maps to itself.
  if (it == std::end(table) || it->key != c) return {c, 0, 0};
  return {it->to[0], it->to[1], it->to[2]};
}

} // namespace

std::array<char32_t, 3> to_lower(char32_t c) noexcept {
  // ASCII skips the search: 'A' (0x41) plus 32 gives 'a' (0x61).
  if (c < 0x80) return {c >= 'A' && c <= 'Z' ? c + 32 : c, 0, 0};
  return lookup(c, tables::LOWERCASE_TABLE);
}

std::array<char32_t, 3> to_upper(char32_t c) noexcept {
  if (c < 0x80) return {c >= 'a' && c <= 'z' ? c - 32 : c, 0, 0};
  return lookup(c, tables::UPPERCASE_TABLE);
}

} // namespace tavo::unicode::conversions
