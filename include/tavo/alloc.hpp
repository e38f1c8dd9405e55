// layer: alloc
// The allocator interface of the heap layer: the four C entry points every allocation passes
// through, the Layout that describes a request, the errors of building layouts and of fallible
// growth, and the failure path (handle_alloc_error, which never returns and never unwinds).
// What stands behind the entry points (the system allocator, the failure hook) is the platform
// layer's: see system_alloc.hpp.
#pragma once

#include <tavo/fmt/core.hpp>
#include <tavo/result.hpp>

// The entry points. Callers never pass a size of zero; a null result means failure and nothing
// else is reported. A program may supply its own definitions.
extern "C" {
TAVO_API void* __tavo_alloc(tavo::usize size, tavo::usize align);
TAVO_API void __tavo_dealloc(void* ptr, tavo::usize size, tavo::usize align);
TAVO_API void* __tavo_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                              tavo::usize new_size);
TAVO_API void* __tavo_alloc_zeroed(tavo::usize size, tavo::usize align);
// Reached by handle_alloc_error; the platform layer forwards it to __tg_oom.
[[noreturn]] TAVO_API void __tavo_alloc_error_handler(tavo::usize size, tavo::usize align);
// The stand-alone handler for builds without a platform layer: panics with
// "memory allocation of {} bytes failed".
[[noreturn]] TAVO_API TAVO_COLD void __tdl_oom(tavo::usize size, tavo::usize align);
}

namespace tavo::inline TAVO_ABI::alloc {

// The error of Layout::from_size_align: the alignment is not a power of two, or the size rounded
// up to the alignment does not fit in a machine word.
struct LayoutErr {
  friend constexpr bool operator==(LayoutErr, LayoutErr) noexcept { return true; }
};
TAVO_API fmt::Result fmt_display(LayoutErr e, fmt::Formatter& f);
TAVO_API fmt::Result fmt_debug(LayoutErr e, fmt::Formatter& f);

// Size and alignment of one allocation request. The alignment is never zero and a power of two.
class Layout {
 public:
  static constexpr Result<Layout, LayoutErr> from_size_align(usize size, usize align) noexcept {
    if (align == 0 || (align & (align - 1)) != 0) return Err(LayoutErr{});
    if (size > ~usize(0) - (align - 1)) return Err(LayoutErr{});
    return Layout(size, align);
  }
  // The caller vouches for the invariants.
  static constexpr Layout from_size_align_unchecked(usize size, usize align) noexcept {
    return Layout(size, align);
  }
  template <class T>
  static constexpr Layout of() noexcept {
    return Layout(sizeof(T), alignof(T));
  }
  // n elements of T; fails when the byte size overflows.
  template <class T>
  static constexpr Result<Layout, LayoutErr> array(usize n) noexcept {
    usize bytes;
    if (__builtin_mul_overflow(n, sizeof(T), &bytes)) return Err(LayoutErr{});
    return from_size_align(bytes, alignof(T));
  }

  constexpr usize size() const noexcept { return size_; }
  constexpr usize align() const noexcept { return align_; }

  friend constexpr bool operator==(Layout a, Layout b) noexcept {
    return a.size_ == b.size_ && a.align_ == b.align_;
  }
  // Layout { size_: 24, align_: 8 }
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr Layout(usize size, usize align) noexcept : size_(size), align_(align) {}
  usize size_;
  usize align_;
};

// An allocator could not satisfy a request.
struct AllocError {
  friend constexpr bool operator==(AllocError, AllocError) noexcept { return true; }
};
TAVO_API fmt::Result fmt_display(AllocError e, fmt::Formatter& f);
TAVO_API fmt::Result fmt_debug(AllocError e, fmt::Formatter& f);

// The allocation layer's handle on the entry points.
struct Global {
  static void* alloc(Layout l) noexcept { return __tavo_alloc(l.size(), l.align()); }
  static void* alloc_zeroed(Layout l) noexcept { return __tavo_alloc_zeroed(l.size(), l.align()); }
  static void dealloc(void* p, Layout l) noexcept { __tavo_dealloc(p, l.size(), l.align()); }
  static void* realloc(void* p, Layout l, usize new_size) noexcept {
    return __tavo_realloc(p, l.size(), l.align(), new_size);
  }
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
};

// The allocator returned null in an infallible operation: runs the allocation-error hook and
// aborts the process. Never unwinds.
[[noreturn]] TAVO_API TAVO_COLD void handle_alloc_error(Layout layout);

} // namespace tavo::alloc

namespace tavo::inline TAVO_ABI::collections {

// The error of the fallible growth operations (try_reserve, try_reserve_exact). Stored as the
// refused layout; an alignment word of zero marks CapacityOverflow.
class TryReserveError {
 public:
  static constexpr TryReserveError capacity_overflow() noexcept { return TryReserveError(0, 0); }
  static constexpr TryReserveError alloc_error(alloc::Layout l) noexcept {
    return TryReserveError(l.size(), l.align());
  }
  constexpr bool is_capacity_overflow() const noexcept { return align_ == 0; }
  // The refused layout, for AllocError.
  constexpr std::optional<alloc::Layout> layout() const noexcept {
    if (align_ == 0) return std::nullopt;
    return alloc::Layout::from_size_align_unchecked(size_, align_);
  }
  friend constexpr bool operator==(TryReserveError a, TryReserveError b) noexcept {
    return a.size_ == b.size_ && a.align_ == b.align_;
  }
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr TryReserveError(usize size, usize align) noexcept : size_(size), align_(align) {}
  usize size_;
  usize align_;
};

} // namespace tavo::collections

namespace tavo::inline TAVO_ABI {
using collections::TryReserveError;
}

namespace tavo::inline TAVO_ABI::alloc::detail {

// The storage half of every growable array, without its element type: the out-of-line growth
// and shrink paths are shared by all element types. Capacity 0 owns no memory and the pointer
// then holds the element alignment as its value.
struct Buf {
  void* ptr;
  usize cap;
};

// Moves `count` live elements from src to dst (fresh memory) and ends them at src.
using RelocateFn = void (*)(void* dst, void* src, usize count);

// What the shared paths need to know of an element type. `relocate` is null for types whose
// bytes can be moved by the allocator (realloc); otherwise growth allocates, moves and frees.
struct Elem {
  usize size;
  usize align;
  RelocateFn relocate;
};

inline void* dangling(usize align) noexcept {
  return reinterpret_cast<void*>(align);
}

// The amortised rule: max(2 x capacity, required, the minimum of 8 for one-byte elements, else 4).
constexpr usize amortized_capacity(usize cap, usize required, usize elem_size) noexcept {
  const usize doubled = cap > ~usize(0) / 2 ? ~usize(0) : 2 * cap;
  const usize c = doubled > required ? doubled : required;
  const usize min_cap = elem_size == 1 ? 8 : 4;
  return c < min_cap ? min_cap : c;
}

// Amortised (exact = false) or exact growth to room for len + additional elements. On failure
// the buffer is unchanged and *err tells why.
TAVO_API bool try_reserve(Buf& b, usize len, usize additional, bool exact, const Elem& e,
                          TryReserveError* err) noexcept;
// The same, with failures mapped to the "capacity overflow" panic and handle_alloc_error.
TAVO_API void reserve(Buf& b, usize len, usize additional, bool exact, const Elem& e);
// Room for exactly n elements in a buffer that owns nothing yet.
TAVO_API void allocate(Buf& b, usize n, bool zeroed, const Elem& e);
// Shrinks the capacity to `amount` (at least the length; the caller checks). Zero frees.
TAVO_API void shrink(Buf& b, usize len, usize amount, const Elem& e);
// "capacity overflow"
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void capacity_overflow();

} // namespace tavo::alloc::detail
