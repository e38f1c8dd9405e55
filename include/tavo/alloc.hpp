// layer: alloc
/// \file
/// The allocator interface of the heap layer: the four C entry points every allocation passes
/// through, the Layout that describes a request, the errors of building layouts and of fallible
/// growth, and the failure path (handle_alloc_error, which never returns and never unwinds).
/// What stands behind the entry points (the system allocator, the failure hook) is the platform
// layer's: see system_alloc.hpp.
///
/// Example (examples/doc/alloc.cpp):
/// \include alloc.cpp
#pragma once

#include <tavo/fmt/core.hpp>
#include <tavo/result.hpp>

/// The allocator interface: layouts, the errors of allocation, the failure path.
namespace tavo::inline TAVO_ABI::alloc {

/// The error of Layout::from_size_align and Layout::array: the alignment is not a power of two, or
/// the size rounded up to the alignment does not fit in a machine word. Display is
/// "invalid parameters to Layout::from_size_align", Debug `LayoutErr { private: () }`.
struct LayoutErr {
  /// All such errors are equal.
  friend constexpr bool operator==(LayoutErr, LayoutErr) noexcept { return true; }
};
/// Display: "invalid parameters to Layout::from_size_align".
TAVO_API fmt::Result fmt_display(LayoutErr e, fmt::Formatter& f);
/// Debug. It shows `LayoutErr { private: () }`.
TAVO_API fmt::Result fmt_debug(LayoutErr e, fmt::Formatter& f);

/// The size and alignment of one allocation request. The alignment is never zero and a power of
/// two, and the size rounded up to it fits in a machine word. Debug shows
/// `Layout { size_: 24, align_: 8 }`.
class Layout {
 public:
  /// The layout of `size` bytes aligned to `align`, or LayoutErr when `align` is not a power of two
  /// or the size rounded up to it overflows.
  static constexpr Result<Layout, LayoutErr> from_size_align(usize size, usize align) noexcept {
    if (align == 0 || (align & (align - 1)) != 0) return Err(LayoutErr{});
    if (size > ~usize(0) - (align - 1)) return Err(LayoutErr{});
    return Layout(size, align);
  }
  /// The layout of `size` bytes aligned to `align`; the caller vouches for the invariants.
  static constexpr Layout from_size_align_unchecked(usize size, usize align) noexcept {
    return Layout(size, align);
  }
  /// The layout of one T.
  template <class T>
  static constexpr Layout of() noexcept {
    return Layout(sizeof(T), alignof(T));
  }
  /// The layout of n elements of T, or LayoutErr when the byte size overflows.
  template <class T>
  static constexpr Result<Layout, LayoutErr> array(usize n) noexcept {
    usize bytes;
    if (__builtin_mul_overflow(n, sizeof(T), &bytes)) return Err(LayoutErr{});
    return from_size_align(bytes, alignof(T));
  }

  /// The size in bytes.
  constexpr usize size() const noexcept { return size_; }
  /// The alignment in bytes.
  constexpr usize align() const noexcept { return align_; }

  /// Whether both have the same size and alignment.
  friend constexpr bool operator==(Layout a, Layout b) noexcept {
    return a.size_ == b.size_ && a.align_ == b.align_;
  }
  /// Debug. It shows `Layout { size_: 24, align_: 8 }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr Layout(usize size, usize align) noexcept : size_(size), align_(align) {}
  usize size_;
  usize align_;
};

/// An allocator could not satisfy a request. Display is "memory allocation failed", Debug
/// `AllocError`.
struct AllocError {
  /// All such errors are equal.
  friend constexpr bool operator==(AllocError, AllocError) noexcept { return true; }
};
/// Display: "memory allocation failed".
TAVO_API fmt::Result fmt_display(AllocError e, fmt::Formatter& f);
/// Debug. It shows `AllocError`.
TAVO_API fmt::Result fmt_debug(AllocError e, fmt::Formatter& f);

/// The allocator returned null in an infallible operation: runs the allocation-error hook (by
/// default it prints "memory allocation of {} bytes failed\n" on standard error) and aborts the
/// process. Never returns and never unwinds.
[[noreturn]] TAVO_API TAVO_COLD void handle_alloc_error(Layout layout);

} // namespace tavo::alloc

/// Collections: Vec's and the maps' shared pieces (the growth error, the B-tree map and set).
namespace tavo::inline TAVO_ABI::collections {

/// The error of the fallible growth operations (try_reserve, try_reserve_exact): the capacity
/// overflowed, or the allocator refused a layout. Display is "memory allocation failed because the
/// computed capacity exceeded the collection's maximum" or "memory allocation failed because the
/// memory allocator returned a error"; Debug `CapacityOverflow` or
/// `AllocError { layout: Layout { .. }, non_exhaustive: () }`.
class TryReserveError {
  // Stored as the refused layout; an alignment word of zero marks CapacityOverflow.
 public:
  /// The capacity overflowed (more than isize::MAX bytes, or the length sum overflowed).
  static constexpr TryReserveError capacity_overflow() noexcept { return TryReserveError(0, 0); }
  /// The allocator refused `l`.
  static constexpr TryReserveError alloc_error(alloc::Layout l) noexcept {
    return TryReserveError(l.size(), l.align());
  }
  /// Whether the capacity overflowed (rather than the allocator refusing).
  constexpr bool is_capacity_overflow() const noexcept { return align_ == 0; }
  /// The refused layout, or nullopt for a capacity overflow.
  constexpr std::optional<alloc::Layout> layout() const noexcept {
    if (align_ == 0) return std::nullopt;
    return alloc::Layout::from_size_align_unchecked(size_, align_);
  }
  /// Whether both are the same failure.
  friend constexpr bool operator==(TryReserveError a, TryReserveError b) noexcept {
    return a.size_ == b.size_ && a.align_ == b.align_;
  }
  /// Display: the description of the failure.
  TAVO_API fmt::Result fmt_display(fmt::Formatter& f) const;
  /// Debug. It shows `CapacityOverflow`, or `AllocError { layout: .., non_exhaustive: () }`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;

 private:
  constexpr TryReserveError(usize size, usize align) noexcept : size_(size), align_(align) {}
  usize size_;
  usize align_;
};

} // namespace tavo::collections

namespace tavo::inline TAVO_ABI {
/// TryReserveError is also tavo::TryReserveError.
using collections::TryReserveError;
}

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The allocator entry points every allocation passes through, and the allocation layer's handle
/// on them.
/// @{

/// The entry points. Callers never pass a size of zero; a null result means failure and nothing
/// else is reported. A program may supply its own definitions.
extern "C" {
/// `size` bytes aligned to `align`, or null.
TAVO_API void* __tavo_alloc(tavo::usize size, tavo::usize align);
/// Frees a block allocated with this size and alignment.
TAVO_API void __tavo_dealloc(void* ptr, tavo::usize size, tavo::usize align);
/// The block moved or grown in place to `new_size` bytes, its contents kept up to the smaller
/// size; or null, the old block then untouched.
TAVO_API void* __tavo_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                              tavo::usize new_size);
/// `size` zero bytes aligned to `align`, or null.
TAVO_API void* __tavo_alloc_zeroed(tavo::usize size, tavo::usize align);
/// Reached by handle_alloc_error; the platform layer forwards it to __tg_oom.
[[noreturn]] TAVO_API void __tavo_alloc_error_handler(tavo::usize size, tavo::usize align);
/// The stand-alone handler for builds without a platform layer: panics with
/// "memory allocation of {} bytes failed".
[[noreturn]] TAVO_API TAVO_COLD void __tdl_oom(tavo::usize size, tavo::usize align);
}

namespace tavo::inline TAVO_ABI::alloc {

/// The allocation layer's handle on the entry points. Debug shows `Global`.
struct Global {
  /// `l.size()` bytes aligned to `l.align()`, or null.
  static void* alloc(Layout l) noexcept { return __tavo_alloc(l.size(), l.align()); }
  /// `l.size()` zero bytes aligned to `l.align()`, or null.
  static void* alloc_zeroed(Layout l) noexcept { return __tavo_alloc_zeroed(l.size(), l.align()); }
  /// Frees a block allocated with layout `l`.
  static void dealloc(void* p, Layout l) noexcept { __tavo_dealloc(p, l.size(), l.align()); }
  /// The block of layout `l` moved or grown to `new_size` bytes, or null (the block untouched).
  static void* realloc(void* p, Layout l, usize new_size) noexcept {
    return __tavo_realloc(p, l.size(), l.align(), new_size);
  }
  /// Debug. It shows `Global`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
};

} // namespace tavo::alloc

/// @}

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
