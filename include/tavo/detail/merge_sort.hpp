// layer: alloc
// The machinery of the stable sort (the public operations are in sort.hpp). The merge sort finds
// runs already present in the input (reversing descending ones), extends short runs by insertion,
// and merges neighbouring runs through one scratch buffer of len / 2 elements while the run stack
// keeps its length invariants; slices of up to 20 elements are insertion-sorted without allocating.
// Integers compared with `<` start their short runs with a branch-free 16-element network.
// Works on any mutable contiguous range: std::span, Vec, std::vector, arrays.
#pragma once

#include <cstring>
#include <new>

#include <tavo/alloc.hpp>
#include <tavo/detail/quicksort.hpp>
#include <tavo/vec.hpp>

namespace tavo::slice::detail {

// Moves n elements into uninitialised memory and ends them at the source.
template <class T>
void relocate_n(T* dst, T* src, usize n) noexcept {
  if constexpr (is_trivially_relocatable_v<T>) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else {
    for (usize i = 0; i < n; ++i) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  }
}

// The part of the scratch buffer not yet merged, and the gap in the slice it belongs to. On
// scope exit (also when a comparison unwinds) it is moved back into the gap.
template <class T>
struct MergeHole {
  T* start;
  T* end;
  T* dest;
  ~MergeHole() { relocate_n(dest, start, usize(end - start)); }
};

// The merge of elements moved as bytes: no branch on the comparison, except that a stretch of
// STRETCH elements which all come from one side (as one comparison at its far end shows) moves as
// one block. The picks are those of the element-by-element merge.
template <class T, class Less>
void merge_bytes(T* v, usize len, usize mid, T* buf, Less& less) {
  constexpr usize STRETCH = 16;
  auto move_stretch = [](T* dst, const T* src) {
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), STRETCH * sizeof(T));
  };
  T* v_mid = v + mid;
  T* v_end = v + len;
  if (mid <= len - mid) {
    // The left run is shorter: buffer it and merge forwards.
    relocate_n(buf, v, mid);
    MergeHole<T> hole{buf, buf + mid, v};
    T* right = v_mid;
    for (;;) {
      usize l = usize(hole.end - hole.start), r = usize(v_end - right);
      if (l == 0 || r == 0) break;
      if (l >= STRETCH && !less(*right, hole.start[STRETCH - 1])) {
        move_stretch(hole.dest, hole.start);
        hole.dest += STRETCH;
        hole.start += STRETCH;
        continue;
      }
      if (r >= STRETCH && less(right[STRETCH - 1], *hole.start)) {
        move_stretch(hole.dest, right);
        hole.dest += STRETCH;
        right += STRETCH;
        continue;
      }
      usize steps = l < r ? l : r;
      if (steps > STRETCH) steps = STRETCH;
      for (; steps > 0; --steps) {
        // Ties take the left element, which keeps the sort stable.
        bool take_right = less(*right, *hole.start);
        std::memcpy(static_cast<void*>(hole.dest), take_right ? right : hole.start, sizeof(T));
        right += take_right;
        hole.start += !take_right;
        ++hole.dest;
      }
    }
  } else {
    // The right run is shorter: buffer it and merge backwards.
    relocate_n(buf, v_mid, len - mid);
    MergeHole<T> hole{buf, buf + (len - mid), v_mid};
    T* out = v_end;
    for (;;) {
      usize l = usize(hole.dest - v), r = usize(hole.end - buf);
      if (l == 0 || r == 0) break;
      if (l >= STRETCH && less(*(hole.end - 1), *(hole.dest - STRETCH))) {
        out -= STRETCH;
        hole.dest -= STRETCH;
        move_stretch(out, hole.dest);
        continue;
      }
      if (r >= STRETCH && !less(*(hole.end - STRETCH), *(hole.dest - 1))) {
        out -= STRETCH;
        hole.end -= STRETCH;
        move_stretch(out, hole.end);
        continue;
      }
      usize steps = l < r ? l : r;
      if (steps > STRETCH) steps = STRETCH;
      for (; steps > 0; --steps) {
        bool take_left = less(*(hole.end - 1), *(hole.dest - 1));
        --out;
        std::memcpy(static_cast<void*>(out), take_left ? hole.dest - 1 : hole.end - 1, sizeof(T));
        hole.dest -= take_left;
        hole.end -= !take_left;
      }
    }
  }
}

// The merge of other elements: blocks of up to 64 steps without end checks.
template <class T, class Less>
void merge_moves(T* v, usize len, usize mid, T* buf, Less& less) {
  T* v_mid = v + mid;
  T* v_end = v + len;
  if (mid <= len - mid) {
    // The left run is shorter: buffer it and merge forwards.
    relocate_n(buf, v, mid);
    MergeHole<T> hole{buf, buf + mid, v};
    T* right = v_mid;
    for (;;) {
      // Neither side can run out within `safe` steps, so they need no end checks.
      usize l = usize(hole.end - hole.start), r = usize(v_end - right);
      usize safe = l < r ? l : r;
      if (safe == 0) break;
      if (safe > 64) safe = 64;
      for (usize k = safe; k > 0; --k) {
        // Ties take the left element, which keeps the sort stable.
        bool take_right = less(*right, *hole.start);
        relocate_n(hole.dest++, take_right ? right++ : hole.start++, 1);
      }
    }
  } else {
    // The right run is shorter: buffer it and merge backwards.
    relocate_n(buf, v_mid, len - mid);
    MergeHole<T> hole{buf, buf + (len - mid), v_mid};
    T* out = v_end;
    for (;;) {
      usize l = usize(hole.dest - v), r = usize(hole.end - buf);
      usize safe = l < r ? l : r;
      if (safe == 0) break;
      if (safe > 64) safe = 64;
      for (usize k = safe; k > 0; --k) {
        bool take_left = less(*(hole.end - 1), *(hole.dest - 1));
        relocate_n(--out, take_left ? --hole.dest : --hole.end, 1);
      }
    }
  }
}

// Merges the sorted runs v[0..mid) and v[mid..len) using buf (room for min(mid, len - mid)).
template <class T, class Less>
void merge(T* v, usize len, usize mid, T* buf, Less& less) {
  if constexpr (is_trivially_relocatable_v<T>)
    merge_bytes(v, len, mid, buf, less);
  else
    merge_moves(v, len, mid, buf, less);
}

struct Run {
  usize start;
  usize len;
};

// Which adjacent runs merge next (r and r + 1), if any: the top four runs are checked, so the
// lengths keep growing down the stack.
inline std::optional<usize> collapse(const Run* runs, usize n) noexcept {
  if (n >= 2 && (runs[n - 1].start == 0 || runs[n - 2].len <= runs[n - 1].len ||
                 (n >= 3 && runs[n - 3].len <= runs[n - 2].len + runs[n - 1].len) ||
                 (n >= 4 && runs[n - 4].len <= runs[n - 3].len + runs[n - 2].len))) {
    if (n >= 3 && runs[n - 3].len < runs[n - 1].len) return n - 3;
    return n - 2;
  }
  return std::nullopt;
}

// The scratch buffer: raw storage from the allocator entry points, never owning elements.
template <class T>
class ScratchBuf {
 public:
  explicit ScratchBuf(usize n) {
    auto layout = alloc::Layout::array<T>(n);
    if (layout.is_err()) alloc::detail::capacity_overflow();
    layout_ = std::move(layout).unwrap();
    if (layout_.size() == 0) {
      ptr_ = static_cast<T*>(alloc::detail::dangling(alignof(T)));
      return;
    }
    ptr_ = static_cast<T*>(alloc::Global::alloc(layout_));
    if (!ptr_) alloc::handle_alloc_error(layout_);
  }
  ScratchBuf(const ScratchBuf&) = delete;
  ScratchBuf& operator=(const ScratchBuf&) = delete;
  ~ScratchBuf() {
    if (layout_.size() != 0) alloc::Global::dealloc(ptr_, layout_);
  }
  T* get() const noexcept { return ptr_; }

 private:
  alloc::Layout layout_ = alloc::Layout::from_size_align_unchecked(0, alignof(T));
  T* ptr_;
};

template <class T, class Less>
void merge_sort(T* v, usize len, Less& less) {
  constexpr usize MAX_INSERTION = 20;
  // Runs of elements moved as bytes start longer: their merges are cheap per element.
  constexpr usize MIN_RUN = is_trivially_relocatable_v<T> ? 16 : 10;
  if (len <= MAX_INSERTION) {
    if (len >= 2)
      for (usize i = len - 1; i-- > 0;) insert_head(v + i, len - i, less);
    return;
  }
  ScratchBuf<T> buf(len / 2);
  Vec<Run> runs;
  usize end = len;
  while (end > 0) {
    // The next natural run, found backwards; a strictly descending one is reversed in place.
    usize start = end - 1;
    if (start > 0) {
      --start;
      if (less(v[start + 1], v[start])) {
        while (start > 0 && less(v[start], v[start - 1])) --start;
        for (usize i = start, j = end - 1; i < j; ++i, --j) swap_elems(&v[i], &v[j]);
      } else {
        while (start > 0 && !less(v[start], v[start - 1])) --start;
      }
    }
    if constexpr (IS_INTEGER_LESS<T, Less>) {
      if (end - start < 16 && end >= 16) {
        start = end - 16;
        sort16_integers(v + start);
      }
    }
    // Short runs are extended by insertion.
    while (start > 0 && end - start < MIN_RUN) {
      --start;
      insert_head(v + start, end - start, less);
    }
    runs.push(Run{start, end - start});
    end = start;
    while (auto r = collapse(runs.data(), runs.len())) {
      Run left = runs[*r + 1], right = runs[*r];
      merge(v + left.start, left.len + right.len, left.len, buf.get(), less);
      runs[*r] = Run{left.start, left.len + right.len};
      runs.remove(*r + 1);
    }
  }
}

} // namespace tavo::slice::detail
