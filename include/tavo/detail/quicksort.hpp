// layer: core
// The machinery of the unstable sort (the public operations are in sort.hpp): pattern-defeating
// quicksort with block partitioning, falling back to heapsort after too many unbalanced
// partitions, so it is O(n log n), allocates nothing and uses O(log n) stack. Integers compared
// with `<` sort their short slices with an exchange network. Shared with the stable merge sort:
// the insertion steps, the network and the comparison adapters.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::slice::detail {

// An element held aside, written back into the hole it left when the scope ends, also on
// unwinding: the slice never loses or duplicates it.
template <class T>
struct Hole {
  T tmp;
  T* dest;
  Hole(T&& v, T* d) : tmp(std::move(v)), dest(d) {}
  Hole(const Hole&) = delete;
  Hole& operator=(const Hole&) = delete;
  ~Hole() { *dest = std::move(tmp); }
};

template <class T>
struct NaturalLess {
  bool operator()(const T& a, const T& b) const { return a < b; }
};

template <class T>
inline void swap_elems(T* a, T* b) {
  using std::swap;
  swap(*a, *b);
}

// Inserts v[0] into the sorted rest v[1..n).
template <class T, class Less>
void insert_head(T* v, usize n, Less& less) {
  if (n >= 2 && less(v[1], v[0])) {
    Hole<T> hole(std::move(v[0]), &v[1]);
    v[0] = std::move(v[1]);
    for (usize i = 2; i < n; ++i) {
      if (!less(v[i], hole.tmp)) break;
      v[i - 1] = std::move(v[i]);
      hole.dest = &v[i];
    }
  }
}

// Inserts v[n-1] into the sorted v[0..n-1).
template <class T, class Less>
void insert_tail(T* v, usize n, Less& less) {
  if (n >= 2 && less(v[n - 1], v[n - 2])) {
    Hole<T> hole(std::move(v[n - 1]), &v[n - 2]);
    v[n - 1] = std::move(v[n - 2]);
    for (usize i = n - 2; i-- > 0;) {
      if (!less(hole.tmp, v[i])) break;
      v[i + 1] = std::move(v[i]);
      hole.dest = &v[i];
    }
  }
}

template <class T, class Less>
void insertion_sort(T* v, usize n, Less& less) {
  for (usize i = 1; i < n; ++i) insert_tail(v, i + 1, less);
}

// Integers compared with `<`: a total order whose equal elements cannot be told apart, and a
// comparison that cannot panic or change its answer. For these alone the sorts take shortcuts
// that would reorder equal elements of other types: the results are the same.
template <class T, class Less>
inline constexpr bool IS_INTEGER_LESS =
    std::is_same_v<Less, NaturalLess<T>>&& std::is_integral_v<T>;

// Sorts v[0..16) of integers by a fixed network of compare-exchanges (Batcher's odd-even merge
// sort), without a branch on the data, where insertion would mispredict once per element. Also the
// stable sort's: stability means nothing where equal elements are indistinguishable.
struct ExchangeNetwork16 {
  std::uint8_t a[64], b[64];
  usize count = 0;
  constexpr ExchangeNetwork16() : a{}, b{} {
    constexpr usize N = 16;
    for (usize p = 1; p < N; p <<= 1)
      for (usize k = p; k >= 1; k >>= 1)
        for (usize j = k % p; j + k < N; j += 2 * k)
          for (usize i = 0; i < k && i + j + k < N; ++i)
            if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
              a[count] = std::uint8_t(i + j);
              b[count] = std::uint8_t(i + j + k);
              ++count;
            }
  }
};
inline constexpr ExchangeNetwork16 EXCHANGE_NETWORK_16{};

template <class T>
void sort16_integers(T* v) {
  for (usize c = 0; c < EXCHANGE_NETWORK_16.count; ++c) {
    T* x = v + EXCHANGE_NETWORK_16.a[c];
    T* y = v + EXCHANGE_NETWORK_16.b[c];
    T p = *x, q = *y;
    *x = q < p ? q : p;
    *y = q < p ? p : q;
  }
}

// Sorts a few out-of-order pairs; true if the slice is sorted afterwards.
template <class T, class Less>
bool partial_insertion_sort(T* v, usize len, Less& less) {
  constexpr usize MAX_STEPS = 5;
  constexpr usize SHORTEST_SHIFTING = 50;
  usize i = 1;
  for (usize step = 0; step < MAX_STEPS; ++step) {
    while (i < len && !less(v[i], v[i - 1])) ++i;
    if (i == len) return true;
    if (len < SHORTEST_SHIFTING) return false;
    swap_elems(&v[i - 1], &v[i]);
    insert_tail(v, i, less);
    insert_head(v + i, len - i, less);
  }
  return false;
}

template <class T, class Less>
void heapsort(T* v, usize len, Less& less) {
  auto sift_down = [&](usize end, usize node) {
    for (;;) {
      usize child = 2 * node + 1;
      if (child + 1 < end && less(v[child], v[child + 1])) ++child;
      if (child >= end || !less(v[node], v[child])) break;
      swap_elems(&v[node], &v[child]);
      node = child;
    }
  };
  for (usize i = len / 2; i-- > 0;) sift_down(len, i);
  for (usize i = len; i-- > 1;) {
    swap_elems(&v[0], &v[i]);
    sift_down(i, 0);
  }
}

// Partitions v[0..len) into elements less than the pivot, then the others; returns the count of
// the first group. Comparisons are made in blocks whose results are recorded as byte offsets, so
// the inner loops have no data-dependent branches.
template <class T, class Less>
usize partition_in_blocks(T* v, usize len, const T& pivot, Less& less) {
  constexpr usize BLOCK = 128;
  T* l = v;
  usize block_l = BLOCK;
  std::uint8_t* start_l = nullptr;
  std::uint8_t* end_l = nullptr;
  std::uint8_t offsets_l[BLOCK];
  T* r = v + len;
  usize block_r = BLOCK;
  std::uint8_t* start_r = nullptr;
  std::uint8_t* end_r = nullptr;
  std::uint8_t offsets_r[BLOCK];
  auto width = [](T* a, T* b) { return usize(b - a); };

  for (;;) {
    const bool is_done = width(l, r) <= 2 * BLOCK;
    if (is_done) {
      // The last round: the two blocks cover what is left exactly.
      usize rem = width(l, r);
      if (start_l < end_l || start_r < end_r) rem -= BLOCK;
      if (start_l < end_l) {
        block_r = rem;
      } else if (start_r < end_r) {
        block_l = rem;
      } else {
        block_l = rem / 2;
        block_r = rem - block_l;
      }
    }
    if (start_l == end_l) {
      start_l = end_l = offsets_l;
      T* elem = l;
      usize i = 0;
      for (; i + 4 <= block_l; i += 4) {
        *end_l = std::uint8_t(i);
        end_l += !less(elem[0], pivot);
        *end_l = std::uint8_t(i + 1);
        end_l += !less(elem[1], pivot);
        *end_l = std::uint8_t(i + 2);
        end_l += !less(elem[2], pivot);
        *end_l = std::uint8_t(i + 3);
        end_l += !less(elem[3], pivot);
        elem += 4;
      }
      for (; i < block_l; ++i) {
        *end_l = std::uint8_t(i);
        end_l += !less(*elem, pivot);
        ++elem;
      }
    }
    if (start_r == end_r) {
      start_r = end_r = offsets_r;
      T* elem = r;
      usize i = 0;
      for (; i + 4 <= block_r; i += 4) {
        *end_r = std::uint8_t(i);
        end_r += less(elem[-1], pivot);
        *end_r = std::uint8_t(i + 1);
        end_r += less(elem[-2], pivot);
        *end_r = std::uint8_t(i + 2);
        end_r += less(elem[-3], pivot);
        *end_r = std::uint8_t(i + 3);
        end_r += less(elem[-4], pivot);
        elem -= 4;
      }
      for (; i < block_r; ++i) {
        --elem;
        *end_r = std::uint8_t(i);
        end_r += less(*elem, pivot);
      }
    }
    usize count = usize(end_l - start_l) < usize(end_r - start_r) ? usize(end_l - start_l)
                                                                  : usize(end_r - start_r);
    if (count > 0) {
      // One cyclic permutation instead of `count` swaps: a single element is held aside.
      auto left = [&] { return l + *start_l; };
      auto right = [&] { return r - *start_r - 1; };
      T tmp = std::move(*left());
      *left() = std::move(*right());
      for (usize k = 1; k < count; ++k) {
        ++start_l;
        *right() = std::move(*left());
        ++start_r;
        *left() = std::move(*right());
      }
      *right() = std::move(tmp);
      ++start_l;
      ++start_r;
    }
    if (start_l == end_l) l += block_l;
    if (start_r == end_r) r -= block_r;
    if (is_done) break;
  }
  // Offsets left on one side: move those elements to the boundary one by one.
  if (start_l < end_l) {
    while (start_l < end_l) {
      --end_l;
      swap_elems(l + *end_l, r - 1);
      --r;
    }
    return width(v, r);
  }
  if (start_r < end_r) {
    while (start_r < end_r) {
      --end_r;
      swap_elems(l, r - *end_r - 1);
      ++l;
    }
    return width(v, l);
  }
  return width(v, l);
}

// Partitions around v[pivot]: returns the pivot's final index and whether nothing had to move.
template <class T, class Less>
std::pair<usize, bool> partition(T* v, usize len, usize pivot, Less& less) {
  usize mid;
  bool was_partitioned;
  {
    swap_elems(&v[0], &v[pivot]);
    // The pivot is compared from a copy on the stack and written back at the end.
    Hole<T> p(std::move(v[0]), &v[0]);
    T* rest = v + 1;
    usize n = len - 1;
    usize l = 0, r = n;
    while (l < r && less(rest[l], p.tmp)) ++l;
    while (l < r && !less(rest[r - 1], p.tmp)) --r;
    mid = l + partition_in_blocks(rest + l, r - l, p.tmp, less);
    was_partitioned = l >= r;
  }
  swap_elems(&v[0], &v[mid]);
  return {mid, was_partitioned};
}

// Moves the elements equal to the pivot (not greater than it) to the front; returns how many,
// the pivot included. Used when the pivot is known to be the minimum.
template <class T, class Less>
usize partition_equal(T* v, usize len, usize pivot, Less& less) {
  if constexpr (IS_INTEGER_LESS<T, Less>) {
    // Without a branch on the comparison: equal keys are scattered among greater ones.
    swap_elems(&v[0], &v[pivot]);
    const T p = v[0];
    auto not_greater = [&less](const T& a, const T& b) { return !less(b, a); };
    return 1 + partition_in_blocks(v + 1, len - 1, p, not_greater);
  }
  swap_elems(&v[0], &v[pivot]);
  Hole<T> p(std::move(v[0]), &v[0]);
  T* rest = v + 1;
  usize l = 0, r = len - 1;
  for (;;) {
    while (l < r && !less(p.tmp, rest[l])) ++l;
    while (l < r && less(p.tmp, rest[r - 1])) --r;
    if (l >= r) break;
    --r;
    swap_elems(&rest[l], &rest[r]);
    ++l;
  }
  return l + 1;
}

// Scatters a few elements to break up patterns that make partitions unbalanced.
template <class T>
void break_patterns(T* v, usize len) {
  if (len < 8) return;
  std::uint32_t random = std::uint32_t(len);
  auto gen_u32 = [&] {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return random;
  };
  auto gen_usize = [&] {
    std::uint64_t hi = gen_u32();
    return usize((hi << 32) | gen_u32());
  };
  usize modulus = usize(1) << (64 - __builtin_clzll(len - 1)); // len rounded up to a power of 2
  usize pos = len / 4 * 2;
  for (usize i = 0; i < 3; ++i) {
    usize other = gen_usize() & (modulus - 1);
    if (other >= len) other -= len;
    swap_elems(&v[pos - 1 + i], &v[other]);
  }
}

// A pivot index, and whether the slice looks sorted already. A slice that looks descending is
// reversed here.
template <class T, class Less>
std::pair<usize, bool> choose_pivot(T* v, usize len, Less& less) {
  constexpr usize SHORTEST_MEDIAN_OF_MEDIANS = 50;
  constexpr usize MAX_SWAPS = 4 * 3;
  usize a = len / 4 * 1, b = len / 4 * 2, c = len / 4 * 3;
  usize swaps = 0;
  if (len >= 8) {
    auto sort2 = [&](usize& x, usize& y) {
      if (less(v[y], v[x])) {
        std::swap(x, y);
        ++swaps;
      }
    };
    auto sort3 = [&](usize& x, usize& y, usize& z) {
      sort2(x, y);
      sort2(y, z);
      sort2(x, y);
    };
    if (len >= SHORTEST_MEDIAN_OF_MEDIANS) {
      auto sort_adjacent = [&](usize& x) {
        usize lo = x - 1, hi = x + 1;
        sort3(lo, x, hi);
      };
      sort_adjacent(a);
      sort_adjacent(b);
      sort_adjacent(c);
    }
    sort3(a, b, c);
  }
  if (swaps < MAX_SWAPS) return {b, swaps == 0};
  for (usize i = 0, j = len - 1; i < j; ++i, --j) swap_elems(&v[i], &v[j]);
  return {len - 1 - b, true};
}

template <class T, class Less>
void recurse(T* v, usize len, Less& less, const T* pred, std::uint32_t limit) {
  constexpr usize MAX_INSERTION = 20;
  bool was_balanced = true;
  bool was_partitioned = true;
  for (;;) {
    if (len <= MAX_INSERTION) {
      if constexpr (IS_INTEGER_LESS<T, Less>) {
        if (len >= 16) {
          sort16_integers(v);
          for (usize i = 16; i < len; ++i) insert_tail(v, i + 1, less);
          return;
        }
      }
      insertion_sort(v, len, less);
      return;
    }
    if (limit == 0) {
      heapsort(v, len, less);
      return;
    }
    if (!was_balanced) {
      break_patterns(v, len);
      --limit;
    }
    auto [pivot, likely_sorted] = choose_pivot(v, len, less);
    if (was_balanced && was_partitioned && likely_sorted) {
      if (partial_insertion_sort(v, len, less)) return;
    }
    if (pred && !less(*pred, v[pivot])) {
      usize mid = partition_equal(v, len, pivot, less);
      v += mid;
      len -= mid;
      continue;
    }
    auto [mid, was_p] = partition(v, len, pivot, less);
    usize shorter = mid < len - mid ? mid : len - mid;
    was_balanced = shorter >= len / 8;
    was_partitioned = was_p;
    T* left = v;
    usize left_len = mid;
    T* piv = v + mid;
    T* right = v + mid + 1;
    usize right_len = len - mid - 1;
    // The shorter side recursively, the longer one in this loop: depth stays below log2(len).
    if (left_len < right_len) {
      recurse(left, left_len, less, pred, limit);
      v = right;
      len = right_len;
      pred = piv;
    } else {
      recurse(right, right_len, less, piv, limit);
      v = left;
      len = left_len;
    }
  }
}

template <class T, class Less>
void quicksort(T* v, usize len, Less& less) {
  if (len == 0) return;
  std::uint32_t limit = std::uint32_t(64 - __builtin_clzll(len));
  recurse(v, len, less, static_cast<const T*>(nullptr), limit);
}

// ---- comparison adapters ----
// `f` as a less-than: a predicate as it is, a three-way comparison through `< 0`.
template <class T, class F>
auto less_from_compare(F& f) {
  return [&f](const T& a, const T& b) -> bool {
    using R = std::invoke_result_t<F&, const T&, const T&>;
    if constexpr (std::is_same_v<std::remove_cvref_t<R>, bool>)
      return f(a, b);
    else
      return f(a, b) < 0;
  };
}
template <class T, class K>
auto less_from_key(K& key) {
  return [&key](const T& a, const T& b) -> bool { return key(a) < key(b); };
}

} // namespace tavo::slice::detail
