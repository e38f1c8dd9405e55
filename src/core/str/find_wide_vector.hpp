// The wide substring filter, written once over the vector width: S is a lane type of
// core/dispatch/lanes.hpp (Sse2 in find_wide.cpp, Avx2 in find_wide_avx2.cpp, Avx512 in
// find_wide_avx512.cpp). See find_wide.hpp for the contract; here the variants answer an index or
// FILTER_NONE, so the per-processor files need nothing but this header.
#pragma once

#include <cstring>

#include <tavo/config.hpp>

#include "core/dispatch/lanes.hpp"

namespace tavo::inline TAVO_ABI::str::pattern::detail {

// The variants, defined in find_wide.cpp, find_wide_avx2.cpp and find_wide_avx512.cpp.
usize filter_sse2(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                  usize& resume) noexcept;
usize filter_avx2(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                  usize& resume) noexcept;
usize filter_avx512(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                    usize& resume) noexcept;

namespace {

constexpr usize FILTER_NONE = ~usize(0);

// Verification may cost this many times the distance scanned (plus a constant) before the
// filter hands over to Two-Way.
inline bool over_budget(usize spent, usize scanned) {
  return spent > 4 * scanned + 4096;
}

// The starts from i on that no block covers, one by one.
inline usize scalar_tail(const std::uint8_t* h, usize n, usize i, const std::uint8_t* nd, usize m,
                         usize& resume) {
  for (usize last = n - m; i <= last; ++i)
    if (h[i] == nd[0] && h[i + m - 1] == nd[m - 1] && std::memcmp(h + i + 1, nd + 1, m - 2) == 0)
      return i;
  resume = n;
  return FILTER_NONE;
}

template <class S>
usize filter(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
             usize& resume) {
  constexpr usize W = S::W;
  using V = typename S::V;
  const V first = S::splat(nd[0]);
  const V last = S::splat(nd[m - 1]);
  // Block i: the starts i .. i + W - 1 whose first and last bytes are the needle's.
  auto block = [&](usize i) {
    return S::and_(S::eq(S::loadu(h + i), first), S::eq(S::loadu(h + i + m - 1), last));
  };
  usize spent = 0, i = from;
  // The candidates of a block in increasing order, so the first match found is the leftmost:
  // its position, FILTER_NONE when none matches, or DONE with `resume` set when verification
  // went over budget.
  constexpr usize DONE = FILTER_NONE - 1;
  auto verify = [&](std::uint64_t mask, usize base) {
    for (; mask != 0; mask &= mask - 1) {
      usize pos = base + usize(__builtin_ctzll(mask));
      if (std::memcmp(h + pos + 1, nd + 1, m - 2) == 0) return pos;
      spent += m;
      if (over_budget(spent, pos - from)) {
        resume = pos;
        return DONE;
      }
    }
    return FILTER_NONE;
  };
  for (;;) {
    // Two blocks per step while no candidate shows up: the common case in real text.
    while (i + 2 * W + m - 1 <= n) {
      if (S::mask(S::or_(block(i), block(i + W))) != 0) [[unlikely]]
        break;
      i += 2 * W;
    }
    if (i + W + m - 1 > n) break;
    if (usize r = verify(S::mask(block(i)), i); r != FILTER_NONE)
      return r == DONE ? FILTER_NONE : r;
    i += W;
  }
  // Fewer than W starts are left: one block ending at the last start covers them, the starts
  // already examined masked off.
  if (i + m > n) {
    resume = n;
    return FILTER_NONE;
  }
  if (n - m + 1 < W) return scalar_tail(h, n, i, nd, m, resume);
  const usize j = n - m + 1 - W;
  usize r = verify(S::mask(block(j)) & (~std::uint64_t(0) << (i - j)), j);
  if (r == DONE) return FILTER_NONE;
  if (r == FILTER_NONE) resume = n;
  return r;
}

} // namespace
} // namespace tavo::str::pattern::detail
