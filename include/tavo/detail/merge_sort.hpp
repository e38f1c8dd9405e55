// layer: alloc
// The machinery of the stable sort (the public operations are in sort.hpp). The merge sort finds
// runs already present in the input (reversing descending ones), extends short runs by insertion,
// and merges neighbouring runs through one scratch buffer of len / 2 elements while the run stack
// keeps its length invariants; slices of up to 20 elements are insertion-sorted without allocating.
// Elements moved as bytes merge without a branch on the comparison; where both runs fit the
// buffer they merge from both ends at once, two independent chains of work.
// Integers compared with `<` start their short runs with a branch-free 16-element network.
// Works on any mutable contiguous range: std::span, Vec, std::vector, arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include <tavo/alloc.hpp>
#include <tavo/detail/quicksort.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::slice::detail {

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

// Merges of elements moved as bytes: no branch on the comparison, except that a stretch of
// STRETCH elements which all come from one side (as one comparison at its far end shows) moves as
// one block. The picks are those of the element-by-element merge.
inline constexpr usize STRETCH = 16;

// A stretch between the buffer and the slice, which never overlap.
template <class T>
inline void copy_stretch(T* dst, const T* src) noexcept {
  std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), STRETCH * sizeof(T));
}
// A stretch that may overlap its destination (both in the slice).
template <class T>
inline void move_stretch(T* dst, const T* src) noexcept {
  std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), STRETCH * sizeof(T));
}

// One forward step: the smaller head goes to *dst (ties take the left one, which keeps the sort
// stable).
template <class T, class Less>
inline void step_forward(T*& dst, T*& left, T*& right, Less& less) {
  bool take_right = less(*right, *left);
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): elements move as bytes here
  std::memcpy(static_cast<void*>(dst), take_right ? right : left, sizeof(T));
  right += take_right;
  left += !take_right;
  ++dst;
}
// One backward step: the greater tail (left_last, right_last point at them) goes to *dst, which
// moves down (ties take the right one).
template <class T, class Less>
inline void step_backward(T*& dst, T*& left_last, T*& right_last, Less& less) {
  bool take_left = less(*right_last, *left_last);
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): elements move as bytes here
  std::memcpy(static_cast<void*>(dst), take_left ? left_last : right_last, sizeof(T));
  left_last -= take_left;
  right_last -= !take_left;
  --dst;
}

// Forward merge of [left, left_end) and [right, right_end) into dst, which may lie below the right
// side in the same memory (it never overtakes it), until one side is used up; the pointers show
// where each stopped, and the caller moves what is left. Always inlined: as a call, its pointers
// live in the caller's memory and every step reloads them.
template <class T, class Less>
[[gnu::always_inline]] inline void merge_forward_bytes(T*& dst, T*& left, T* left_end, T*& right,
                                                       T* right_end, Less& less) {
  for (;;) {
    usize l = usize(left_end - left), r = usize(right_end - right);
    if (l == 0 || r == 0) break;
    if (l >= STRETCH && !less(*right, left[STRETCH - 1])) {
      copy_stretch(dst, left);
      dst += STRETCH;
      left += STRETCH;
      continue;
    }
    if (r >= STRETCH && less(right[STRETCH - 1], *left)) {
      move_stretch(dst, right);
      dst += STRETCH;
      right += STRETCH;
      continue;
    }
    usize steps = l < r ? l : r;
    if (steps > STRETCH) steps = STRETCH;
    for (; steps > 0; --steps) step_forward(dst, left, right, less);
  }
}

// c ? a : b for a 4- or 8-byte trivially copyable T, on its bits: a mask, never a branch (the
// compiler turns the plain form into one, which mispredicts on random input).
template <class T>
inline T select_bits(bool c, const T& a, const T& b) noexcept {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  Bits x, y;
  std::memcpy(&x, &a, sizeof(T));
  std::memcpy(&y, &b, sizeof(T));
  Bits mask = Bits(0) - Bits(c);
  Bits r = (x & mask) | (y & ~mask);
  T out;
  std::memcpy(&out, &r, sizeof(T));
  return out;
}

// Both runs, copied into the scratch buffer, merged into the slice from both ends at once: the
// two ends are independent chains of loads and comparisons, so the processor overlaps them where
// one merge waits on each load in turn. Each end takes from its own end of each run, and the ends
// go on only while at least 2 * STRETCH elements of each run lie between them, so no element is
// taken twice or read out of bounds whatever the comparison answers; the rest is merged forwards.
// The buffer keeps both runs until the end: on unwinding they go back into the slice as they were.
template <class T, class Less>
void merge_both_ends(T* v, usize len, usize mid, T* buf, Less& less) {
  struct Restore {
    T* v;
    T* buf;
    usize len;
    ~Restore() {
      if (v) std::memcpy(static_cast<void*>(v), static_cast<const void*>(buf), len * sizeof(T));
    }
  } restore{v, buf, len};
  std::memcpy(static_cast<void*>(buf), static_cast<const void*>(v), len * sizeof(T));
  T* left = buf;
  T* right = buf + mid;
  T* left_last = buf + mid - 1;
  T* right_last = buf + len - 1;
  T* front = v;
  T* back = v + len - 1;
  for (;;) {
    // Elements of each run not yet taken by either end.
    std::ptrdiff_t l = left_last + 1 - left, r = right_last + 1 - right;
    if (l < std::ptrdiff_t(2 * STRETCH) || r < std::ptrdiff_t(2 * STRETCH)) break;
    int front_from = !less(*right, left[STRETCH - 1]) ? 1 : less(right[STRETCH - 1], *left) ? 2 : 0;
    int back_from = less(*right_last, *(left_last - (STRETCH - 1)))    ? 1
                    : !less(*(right_last - (STRETCH - 1)), *left_last) ? 2
                                                                       : 0;
    if (front_from != 0) {
      T*& src = front_from == 1 ? left : right;
      copy_stretch(front, src);
      front += STRETCH;
      src += STRETCH;
    }
    if (back_from != 0) {
      T*& src_last = back_from == 1 ? left_last : right_last;
      copy_stretch(back - (STRETCH - 1), src_last - (STRETCH - 1));
      back -= STRETCH;
      src_last -= STRETCH;
    }
    if (front_from == 0 && back_from == 0) {
      if constexpr (std::is_trivially_copyable_v<T> && (sizeof(T) == 4 || sizeof(T) == 8)) {
        // The heads are kept in registers, and the next element of each side is loaded before
        // the comparison says which side moves on: the chain from one step to the next is then
        // a comparison and a select, not a load. Every element read here lies between the ends.
        T lf = *left, rf = *right, ll = *left_last, rl = *right_last;
        for (usize k = 0; k < STRETCH; ++k) {
          T lf_next = left[1], rf_next = right[1], ll_next = left_last[-1],
            rl_next = right_last[-1];
          bool take_right = less(rf, lf);
          bool take_left = less(rl, ll);
          std::memcpy(static_cast<void*>(front), take_right ? &rf : &lf, sizeof(T));
          std::memcpy(static_cast<void*>(back), take_left ? &ll : &rl, sizeof(T));
          ++front;
          --back;
          right += take_right;
          left += !take_right;
          left_last -= take_left;
          right_last -= !take_left;
          rf = select_bits(take_right, rf_next, rf);
          lf = select_bits(take_right, lf, lf_next);
          ll = select_bits(take_left, ll_next, ll);
          rl = select_bits(take_left, rl, rl_next);
        }
      } else {
        for (usize k = 0; k < STRETCH; ++k) {
          step_forward(front, left, right, less);
          step_backward(back, left_last, right_last, less);
        }
      }
    } else if (front_from == 0) {
      for (usize k = 0; k < STRETCH; ++k) step_forward(front, left, right, less);
    } else if (back_from == 0) {
      for (usize k = 0; k < STRETCH; ++k) step_backward(back, left_last, right_last, less);
    }
  }
  // The middle: what is left of both runs fills the gap between the ends.
  T* left_end = left_last + 1;
  T* right_end = right_last + 1;
  merge_forward_bytes(front, left, left_end, right, right_end, less);
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): elements move as bytes here
  std::memcpy(static_cast<void*>(front), left, usize(left_end - left) * sizeof(T));
  front += left_end - left;
  // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): elements move as bytes here
  std::memcpy(static_cast<void*>(front), right, usize(right_end - right) * sizeof(T));
  restore.v = nullptr;
}

template <class T, class Less>
void merge_bytes(T* v, usize len, usize mid, T* buf, usize buf_cap, Less& less) {
  // Both ends at once where both runs fit the buffer and neither is short (a short run is
  // better buffered alone: the stretches then move most of the other).
  usize shorter = mid < len - mid ? mid : len - mid;
  if (len <= buf_cap && shorter >= 4 * STRETCH && shorter >= len / 8) {
    // Unless the runs' heads already come in stretches: then the stretches do most of the work
    // and buffering the shorter run alone copies half as much.
    T* right = v + mid;
    bool stretches = !less(*right, v[STRETCH - 1]) || less(right[STRETCH - 1], *v);
    if (!stretches) {
      merge_both_ends(v, len, mid, buf, less);
      return;
    }
  }
  T* v_mid = v + mid;
  T* v_end = v + len;
  if (mid <= len - mid) {
    // The left run is shorter: buffer it and merge forwards.
    relocate_n(buf, v, mid);
    MergeHole<T> hole{buf, buf + mid, v};
    T* right = v_mid;
    merge_forward_bytes(hole.dest, hole.start, hole.end, right, v_end, less);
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
        copy_stretch(out, hole.end);
        continue;
      }
      usize steps = l < r ? l : r;
      if (steps > STRETCH) steps = STRETCH;
      for (; steps > 0; --steps) {
        bool take_left = less(*(hole.end - 1), *(hole.dest - 1));
        --out;
        // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): elements move as bytes here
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

// Merges the sorted runs v[0..mid) and v[mid..len) using buf (room for buf_cap elements, at
// least min(mid, len - mid)).
template <class T, class Less>
void merge(T* v, usize len, usize mid, T* buf, usize buf_cap, Less& less) {
  if constexpr (is_trivially_relocatable_v<T>)
    merge_bytes(v, len, mid, buf, buf_cap, less);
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
      merge(v + left.start, left.len + right.len, left.len, buf.get(), len / 2, less);
      runs[*r] = Run{left.start, left.len + right.len};
      runs.remove(*r + 1);
    }
  }
}

} // namespace tavo::slice::detail
