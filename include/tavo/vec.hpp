// layer: alloc
/// \file
/// Vec<T>: the growable array. All memory comes from the allocator entry points; capacity grows by
/// the library's rule (max(2 x capacity, required, 8 for one-byte elements, else 4)), and the
/// checks panic with fixed messages. Copying allocates exactly the length (also spelled clone()),
/// copy-assignment reuses the destination's buffer, a moved-from Vec is empty (no memory, length
/// 0).
///
/// **Invalidation.** Pointers, references, spans and iterators into a Vec stay valid until an
/// operation that may reallocate (anything that adds elements: push, emplace_back, insert, extend*,
/// append, resize; reserve*, shrink_to_fit, shrink_to) or that moves the elements they point at
/// (insert and remove shift the tail; swap_remove moves the last element; retain compacts; the
/// sorts permute). reserve(n) followed by at most n additions does not reallocate. Truncation, pop,
/// clear and split_off invalidate only what pointed at the removed elements; into_raw_parts and
/// moving from the Vec hand the buffer over, so pointers into it stay valid with the new owner.
///
/// **Panics.** Indexing out of bounds, insert/remove/swap_remove/split_off past the length (these
/// four report the caller's location) and a capacity above isize::MAX bytes panic with fixed
/// messages; running out of memory goes to the allocation-error hook (which does not return). The
/// try_reserve forms return the error instead. When an element's destructor panics, truncate, clear
/// and move-assignment pass the panic on once the other elements are destroyed and the buffer freed
/// (each is noexcept only when T's destructor is); the Vec's own destructor terminates instead.
///
/// **Paired spellings.** Vec's own vocabulary is len, is_empty, push, pop, first/last returning a
/// pointer (null when empty), as_ptr; the standard names size, empty, push_back, data are the same
/// operations, kept so a Vec works with code and algorithms written for std::vector. Each pair
/// is one implementation: neither spelling does more than the other.
///
/// Example (examples/doc/vec.cpp):
/// \include vec.cpp
#pragma once

#include <compare>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/detail/quicksort.hpp>
#include <tavo/detail/range.hpp>
#include <tavo/fmt/builders.hpp>
#include <tavo/panic/core.hpp>
#include <tavo/result.hpp>

namespace tavo::inline TAVO_ABI {

/// Whether a T may be moved to another address by copying its bytes and forgetting the original
/// (so growth can use realloc). True for trivially copyable types and for types that say so with
/// a member `using tavo_trivially_relocatable = void;` (Vec, String, Box: they hold no pointer
/// into themselves).
template <class T>
inline constexpr bool is_trivially_relocatable_v = std::is_trivially_copyable_v<T> || requires {
  typename T::tavo_trivially_relocatable;
};

// Machinery the class names: the failure paths, and the element descriptor the growth paths
// take. The templates are defined at the end of this file.
namespace detail {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void insert_index_fail(usize index, usize len,
                                                                      const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void remove_index_fail(usize index, usize len,
                                                                      const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void swap_remove_index_fail(usize index, usize len,
                                                                           const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void split_off_fail(usize at, usize len,
                                                                   const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void index_fail(usize index, usize len);

template <class T>
void relocate(void* dst, void* src, usize n);
template <class T>
inline constexpr alloc::detail::Elem ELEM{sizeof(T), alignof(T),
                                          is_trivially_relocatable_v<T> ? nullptr : &relocate<T>};
template <class T>
bool slices_equal(const T* a, usize na, const T* b, usize nb);
template <class T>
void destroy(T* p, usize n) noexcept(std::is_nothrow_destructible_v<T>);
} // namespace detail

// The stable sort behind Vec::sort (detail/merge_sort.hpp, included at the end of this file).
namespace slice::detail {
template <class T, class Less>
void merge_sort(T* v, usize len, Less& less);
}

/// The growable array of T (see this file's overview for invalidation, panics and the paired
/// spellings). Owns its elements; the memory comes from the allocator entry points.
template <class T>
class Vec {
  static_assert(std::is_object_v<T> && !std::is_const_v<T> && !std::is_volatile_v<T> &&
                    !std::is_array_v<T>,
                "Vec holds plain object types");

 public:
  /// @{
  /// The standard container member types, so that code written for std::vector accepts a Vec.
  using value_type = T;
  using size_type = usize;
  using difference_type = isize;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<T*>;
  using const_reverse_iterator = std::reverse_iterator<const T*>;
  /// @}
  /// A Vec holds no pointer into itself: moving its bytes moves it (is_trivially_relocatable_v).
  using tavo_trivially_relocatable = void;

  /// Empty; owns no memory.
  Vec() noexcept : ptr_(dangling_ptr()), end_(ptr_), cap_(ptr_) {}
  /// Room for exactly n elements (none when n is 0).
  static Vec with_capacity(usize n) {
    Vec v;
    v.raw_allocate(n);
    return v;
  }
  /// The listed elements, copied; capacity exactly their number.
  Vec(std::initializer_list<T> items) : Vec() { copy_in_exact(items.begin(), items.size()); }
  /// Exactly the slice's elements, copied.
  static Vec from(std::span<const T> items) {
    Vec v;
    v.copy_in_exact(items.data(), items.size());
    return v;
  }
  /// n copies of `value`, capacity n.
  static Vec from_elem(const T& value, usize n) {
    Vec v = with_capacity(n);
    for (usize i = 0; i < n; ++i) v.push_unchecked(value);
    return v;
  }
  /// Collects a range. With no length known ahead, the first element allocates room for the
  /// remaining lower estimate + 1 and growth then follows the amortised rule.
  template <detail::InputRange R>
  static Vec from_iter(R&& range) {
    Vec v;
    auto it = detail::begin_of(range);
    auto end = detail::end_of(range);
    if (it == end) return v;
    usize remaining = 0;
    if constexpr (detail::SizedRange<R>) remaining = usize(std::size(range)) - 1;
    v.raw_allocate(remaining == ~usize(0) ? remaining : remaining + 1);
    for (; it != end; ++it) {
      if (v.end_ == v.cap_) {
        usize left = 0;
        if constexpr (detail::SizedRange<R>) left = remaining;
        v.reserve(left == ~usize(0) ? left : left + 1);
      }
      v.push_unchecked(*it);
      if (remaining > 0) --remaining;
    }
    return v;
  }

  /// A copy: exactly the source's length as capacity.
  // The copy operations are checked when used, not constrained: a constraint would ask about T
  // while a type holding a Vec of itself is still incomplete, and such a type could then be
  // neither defined (clang) nor copied.
  Vec(const Vec& other) : Vec() {
    static_assert(std::is_copy_constructible_v<T>, "Vec<T> is copied but T cannot be");
    copy_in_exact(other.data(), other.len());
  }
  /// Copies other's elements, keeping this buffer: no reallocation when it is already large enough.
  Vec& operator=(const Vec& other) {
    static_assert(std::is_copy_constructible_v<T>, "Vec<T> is copied but T cannot be");
    if (this != &other) clone_from(other);
    return *this;
  }
  /// Takes other's buffer; other is left empty, owning no memory.
  Vec(Vec&& other) noexcept : ptr_(other.ptr_), end_(other.end_), cap_(other.cap_) {
    other.reset();
  }
  /// Takes other's buffer and destroys the old elements, so it may panic when their destructor may;
  /// by then this Vec already holds other's elements and other is empty (owning no memory).
  Vec& operator=(Vec&& other) noexcept(std::is_nothrow_destructible_v<T>) {
    if (this != &other) {
      T* const old = ptr_;
      const usize old_len = len(), old_cap = capacity();
      ptr_ = other.ptr_;
      end_ = other.end_;
      cap_ = other.cap_;
      other.reset();
      drop_parts(old, old_len, old_cap);
    }
    return *this;
  }
  /// Destroys the elements in order and frees the buffer. Stays noexcept whatever T is, as
  /// std::vector's does: a panic from an element's destructor here terminates the process.
  ~Vec() { drop(); }

  /// A copy: exactly the length as capacity (as the copy constructor).
  Vec clone() const requires std::is_copy_constructible_v<T> { return Vec(*this); }
  /// Makes this a copy of other, reusing this buffer (as copy-assignment).
  void clone_from(const Vec& other) requires std::is_copy_constructible_v<T> {
    truncate(other.len());
    for (usize i = 0; i < len(); ++i) ptr_[i] = other.ptr_[i];
    extend_from_slice(std::span<const T>(other.data() + len(), other.len() - len()));
  }

  // ---- size and storage --------------------------------------------------------------------
  /// @{
  /// The number of elements (size() is the same).
  usize len() const noexcept { return usize(end_ - ptr_); }
  usize size() const noexcept { return len(); }
  /// @}
  /// The number of elements it has room for without reallocating.
  usize capacity() const noexcept { return usize(cap_ - ptr_); }
  /// @{
  /// Whether it has no elements (empty() is the same).
  bool is_empty() const noexcept { return end_ == ptr_; }
  bool empty() const noexcept { return end_ == ptr_; }

  /// @}
  /// @{
  /// The elements' address; never null: an empty Vec's pointer is its element alignment (as_ptr,
  /// as_mut_ptr are the same).
  T* data() noexcept { return ptr_; }
  const T* data() const noexcept { return ptr_; }
  const T* as_ptr() const noexcept { return data(); }
  T* as_mut_ptr() noexcept { return data(); }

  /// @}
  /// @{
  /// The elements as a span (also by conversion).
  std::span<T> as_mut_slice() noexcept { return {data(), len()}; }
  std::span<const T> as_slice() const noexcept { return {data(), len()}; }
  operator std::span<T>() noexcept { return as_mut_slice(); }
  operator std::span<const T>() const noexcept { return as_slice(); }

  /// @}
  /// The allocated room past the length, for writing before set_len (trivially copyable T only).
  std::span<T> spare_capacity_mut() noexcept requires std::is_trivially_copyable_v<T> {
    return {end_, usize(cap_ - end_)};
  }
  /// Sets the length to n. The caller vouches that the first n elements are initialised and
  /// n <= capacity; nothing is destroyed or checked.
  void set_len(usize n) noexcept { end_ = ptr_ + n; }

  // ---- element access ------------------------------------------------------------------------
  /// @{
  /// The element at `i`. An index past the end panics with
  /// "index out of bounds: the len is {} but the index is {}" at the library's own location
  /// (src/alloc/vec/panics.cpp), not the caller's: an operator cannot take the caller's location.
  /// `get` or a test of len() lets the caller report its own.
  TAVO_MACHINERY T& operator[](usize i) {
    if (i >= len()) [[unlikely]]
      detail::index_fail(i, len());
    return data()[i];
  }
  TAVO_MACHINERY const T& operator[](usize i) const {
    if (i >= len()) [[unlikely]]
      detail::index_fail(i, len());
    return data()[i];
  }
  /// @}
  /// @{
  /// The element at `i`, or null when `i` is past the end.
  T* get(usize i) noexcept { return i < len() ? data() + i : nullptr; }
  const T* get(usize i) const noexcept { return i < len() ? data() + i : nullptr; }
  /// @}
  /// @{
  /// The first element, or null when empty.
  T* first() noexcept { return len() ? data() : nullptr; }
  const T* first() const noexcept { return len() ? data() : nullptr; }
  /// @}
  /// @{
  /// The last element, or null when empty.
  T* last() noexcept { return len() ? data() + len() - 1 : nullptr; }
  const T* last() const noexcept { return len() ? data() + len() - 1 : nullptr; }

  /// @}
  /// @{
  /// Iterators: pointers to the first element and past the last (const, reversed forms alike).
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + len(); }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + len(); }
  const T* cbegin() const noexcept { return data(); }
  const T* cend() const noexcept { return data() + len(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  /// @}
  /// Whether some element equals `x`.
  bool contains(const T& x) const requires std::equality_comparable<T> {
    for (const T& e : *this)
      if (e == x) return true;
    return false;
  }

  // ---- growth --------------------------------------------------------------------------------
  /// Room for at least `additional` more elements, amortised by the growth rule. Panics with
  /// "capacity overflow" when the new capacity exceeds isize::MAX bytes; out of memory goes to the
  /// allocation-error hook. Reallocation invalidates every pointer into the Vec.
  void reserve(usize additional) {
    if (capacity() - len() < additional) raw_reserve(additional, false);
  }
  /// Room for exactly `additional` more elements (if not there already); fails as reserve().
  void reserve_exact(usize additional) {
    if (capacity() - len() < additional) raw_reserve(additional, true);
  }
  /// reserve(), returning the failure (capacity overflow, or the allocator's refusal with the
  /// layout asked for) instead of panicking or calling the allocation-error hook.
  Result<void, TryReserveError> try_reserve(usize additional) noexcept {
    return try_grow(additional, false);
  }
  /// reserve_exact(), returning the failure instead of panicking.
  Result<void, TryReserveError> try_reserve_exact(usize additional) noexcept {
    return try_grow(additional, true);
  }
  /// Capacity down to the length; an empty Vec gives its memory back.
  void shrink_to_fit() {
    if (cap_ != end_) raw_shrink(len());
  }
  /// Capacity down to max(length, min_capacity). Panics with
  /// "Tried to shrink to a larger capacity" when that exceeds the capacity.
  void shrink_to(usize min_capacity) { raw_shrink(len() > min_capacity ? len() : min_capacity); }

  // ---- adding and removing -------------------------------------------------------------------
  /// Appends `value`. By value, so pushing one of the Vec's own elements stays valid across growth.
  /// push_back is the same.
  void push(T value) {
    // Length and capacity are kept as pointers: an element store cannot alias them (u64
    // elements would alias a usize), so a loop of pushes keeps them in registers.
    if (end_ == cap_) [[unlikely]]
      grow_one();
    ::new (static_cast<void*>(end_)) T(std::move(value));
    ++end_;
  }
  /// Appends `value`, as push().
  void push_back(T value) { push(std::move(value)); }
  /// Constructs an element at the end from `args` (which may refer into this Vec) and returns it.
  template <class... A>
  T& emplace_back(A&&... args) {
    if (end_ == cap_) [[unlikely]] {
      T tmp(std::forward<A>(args)...); // the arguments may refer into this Vec
      grow_one();
      ::new (static_cast<void*>(end_)) T(std::move(tmp));
    } else {
      ::new (static_cast<void*>(end_)) T(std::forward<A>(args)...);
    }
    return *end_++;
  }
  /// Removes and returns the last element, or nullopt when empty.
  std::optional<T> pop() {
    if (end_ == ptr_) return std::nullopt;
    T* p = --end_;
    std::optional<T> out(std::move(*p));
    p->~T();
    return out;
  }

  /// Inserts before position `index`, shifting the tail up. Panics at the caller's location with
  /// "insertion index (is {}) should be <= len (is {})" when `index` > len().
  void insert(usize index, T value, TAVO_CALLER_PARAMS) {
    if (index > len()) [[unlikely]]
      detail::insert_index_fail(index, len(), TAVO_CALLER);
    if (end_ == cap_) grow_one();
    T* p = data();
    if constexpr (is_trivially_relocatable_v<T>) {
      std::memmove(static_cast<void*>(p + index + 1), static_cast<const void*>(p + index),
                   (len() - index) * sizeof(T));
      ::new (static_cast<void*>(p + index)) T(std::move(value));
    } else if (index == len()) {
      ::new (static_cast<void*>(p + len())) T(std::move(value));
    } else {
      ::new (static_cast<void*>(p + len())) T(std::move(p[len() - 1]));
      for (usize i = len() - 1; i > index; --i) p[i] = std::move(p[i - 1]);
      p[index] = std::move(value);
    }
    ++end_;
  }
  /// Removes and returns the element at `index`, shifting the tail down. Panics at the caller's
  /// location with "removal index (is {}) should be < len (is {})" when `index` >= len().
  T remove(usize index, TAVO_CALLER_PARAMS) {
    if (index >= len()) [[unlikely]]
      detail::remove_index_fail(index, len(), TAVO_CALLER);
    T* p = data();
    T out(std::move(p[index]));
    if constexpr (is_trivially_relocatable_v<T>) {
      p[index].~T();
      std::memmove(static_cast<void*>(p + index), static_cast<const void*>(p + index + 1),
                   (len() - index - 1) * sizeof(T));
    } else {
      std::move(p + index + 1, p + len(), p + index);
      p[len() - 1].~T();
    }
    --end_;
    return out;
  }
  /// Removes the element at `index` and puts the last one in its place (order not kept). Panics at
  /// the caller's location with "swap_remove index (is {}) should be < len (is {})" when
  /// `index` >= len().
  T swap_remove(usize index, TAVO_CALLER_PARAMS) {
    if (index >= len()) [[unlikely]]
      detail::swap_remove_index_fail(index, len(), TAVO_CALLER);
    T* p = data();
    T out(std::move(p[index]));
    if (index != len() - 1) p[index] = std::move(p[len() - 1]);
    p[len() - 1].~T();
    --end_;
    return out;
  }
  /// Keeps [0, at) and returns [at, len) in a new Vec of exactly that capacity. Panics at the
  /// caller's location with "`at` split index (is {}) should be <= len (is {})" when `at` > len().
  Vec split_off(usize at, TAVO_CALLER_PARAMS) {
    if (at > len()) [[unlikely]]
      detail::split_off_fail(at, len(), TAVO_CALLER);
    Vec other = with_capacity(len() - at);
    if constexpr (is_trivially_relocatable_v<T>) {
      if (len() > at)
        std::memcpy(static_cast<void*>(other.data()), data() + at, (len() - at) * sizeof(T));
    } else {
      detail::relocate<T>(other.data(), data() + at, len() - at);
    }
    other.end_ = other.ptr_ + (len() - at);
    end_ = ptr_ + at;
    return other;
  }
  /// Drops the elements from n on; the capacity stays. Does nothing when n >= len(). When an
  /// element's destructor panics, the rest are still destroyed and the panic passes on.
  void truncate(usize n) noexcept(std::is_nothrow_destructible_v<T>) {
    if (n >= len()) return;
    const usize old = len();
    end_ = ptr_ + n;
    detail::destroy(ptr_ + n, old - n);
  }
  /// Drops every element; the capacity stays (as truncate(0)).
  void clear() noexcept(std::is_nothrow_destructible_v<T>) { truncate(0); }
  /// Sets the length to n: truncates, or appends copies of `value` (which may be an element).
  void resize(usize n, const T& value) requires std::is_copy_constructible_v<T> {
    if (n <= len()) {
      truncate(n);
      return;
    }
    if (n > capacity()) {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy outlives the growth
      const T copy(value); // `value` may be one of the elements, which growth moves
      reserve(n - len());
      while (len() < n) push_unchecked(copy);
      return;
    }
    while (len() < n) push_unchecked(value);
  }
  /// Keeps the elements for which `pred` (given a const reference) is true, in order.
  template <class F>
  void retain(F&& pred) {
    usize del = 0;
    T* p = data();
    for (usize i = 0; i < len(); ++i) {
      if (!pred(std::as_const(p[i])))
        ++del;
      else if (del > 0)
        std::swap(p[i - del], p[i]);
    }
    if (del > 0) truncate(len() - del);
  }

  /// Appends copies of `items`, which may be part of this very Vec.
  void extend_from_slice(std::span<const T> items) requires std::is_copy_constructible_v<T> {
    const T* src = items.data();
    const usize n = items.size();
    if (capacity() - len() < n) {
      const auto at = reinterpret_cast<std::uintptr_t>(src);
      const auto lo = reinterpret_cast<std::uintptr_t>(data());
      const bool inside = at >= lo && at < lo + len() * sizeof(T);
      reserve(n);
      if (inside) src = data() + (at - lo) / sizeof(T);
    }
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n) std::memcpy(static_cast<void*>(data() + len()), src, n * sizeof(T));
      end_ += n;
    } else {
      for (usize i = 0; i < n; ++i) push_unchecked(src[i]);
    }
  }
  /// Appends a range's elements (moved when the range yields rvalues), reserving its size first
  /// when known.
  template <detail::InputRange R>
  void extend(R&& range) {
    if constexpr (detail::SizedRange<R>) reserve(usize(std::size(range)));
    for (auto&& x : range) push(std::forward<decltype(x)>(x));
  }
  /// Appends copies of the listed elements.
  void extend(std::initializer_list<T> items) requires std::is_copy_constructible_v<T> {
    extend_from_slice(std::span<const T>(items.begin(), items.size()));
  }
  /// Moves all of other's elements to the end of this one; other is left empty (its capacity
  /// stays).
  void append(Vec& other) {
    reserve(other.len());
    if constexpr (is_trivially_relocatable_v<T>) {
      if (other.len())
        std::memcpy(static_cast<void*>(data() + len()), other.data(), other.len() * sizeof(T));
    } else {
      detail::relocate<T>(data() + len(), other.data(), other.len());
    }
    end_ += other.len();
    other.end_ = other.ptr_;
  }

  /// `items` repeated n times, built with about log2(n) doubling copies; capacity exactly len * n.
  /// Panics with "capacity overflow" when len * n overflows.
  static Vec repeat(std::span<const T> items, usize n) requires std::is_trivially_copyable_v<T> {
    usize total;
    if (__builtin_mul_overflow(items.size(), n, &total)) alloc::detail::capacity_overflow();
    Vec v = with_capacity(total);
    if (total == 0) return v;
    T* p = v.data();
    std::memcpy(static_cast<void*>(p), items.data(), items.size() * sizeof(T));
    usize written = items.size();
    for (usize m = n; m > 1; m /= 2) {
      std::memcpy(static_cast<void*>(p + written), p, written * sizeof(T));
      written *= 2;
    }
    if (written < total)
      std::memcpy(static_cast<void*>(p + written), p, (total - written) * sizeof(T));
    v.end_ = v.ptr_ + total;
    return v;
  }

  // ---- raw parts -----------------------------------------------------------------------------
  /// Takes over memory obtained from the entry points with the layout (cap * sizeof(T), alignof(T))
  /// (or the dangling pointer with cap 0), holding len live elements.
  static Vec from_raw_parts(T* ptr, usize len, usize cap) noexcept {
    Vec v;
    v.ptr_ = ptr;
    v.end_ = ptr + len;
    v.cap_ = ptr + cap;
    return v;
  }
  /// The parts into_raw_parts() hands over.
  struct RawParts {
    /// The buffer (the dangling pointer when cap is 0).
    T* ptr;
    /// The number of live elements at ptr.
    usize len;
    /// The capacity in elements.
    usize cap;
  };
  /// Gives up ownership; the caller frees the memory (or rebuilds a Vec from it with
  /// from_raw_parts). The Vec is left empty.
  RawParts into_raw_parts() && noexcept {
    RawParts r{ptr_, len(), capacity()};
    reset();
    return r;
  }

  // ---- comparison, formatting and sorting ------------------------------------------------------
  /// @{
  /// Element-wise equality, with a Vec or a span of the same element type.
  friend bool operator==(const Vec& a, const Vec& b) requires std::equality_comparable<T> {
    return detail::slices_equal(a.data(), a.len(), b.data(), b.len());
  }
  friend bool operator==(const Vec& a, std::span<const T> b) requires std::equality_comparable<T> {
    return detail::slices_equal(a.data(), a.len(), b.data(), b.size());
  }
  /// @}
  /// Lexicographic order of the elements, then of the lengths.
  friend auto operator<=>(const Vec& a, const Vec& b) requires std::three_way_comparable<T> {
    using R = std::compare_three_way_result_t<T>;
    usize n = a.len() < b.len() ? a.len() : b.len();
    for (usize i = 0; i < n; ++i)
      if (auto c = a.ptr_[i] <=> b.ptr_[i]; c != 0) return R(c);
    return R(a.len() <=> b.len());
  }
  /// Debug: the elements' Debug forms as a list, `[1, 2, 3]` (`{:#?}`: one per line).
  fmt::Result fmt_debug(fmt::Formatter& f) const requires fmt::detail::HasDebug<T> {
    return f.debug_list().entries(as_slice()).finish();
  }

  /// Stable sort (merge sort) by `<`: equal elements keep their order. Beyond 20 elements it
  /// allocates a scratch buffer of half the length. The same as tavo::slice::sort.
  void sort() { sort_by(slice::detail::NaturalLess<T>()); }
  /// Stable sort by `compare(a, b)`: a less-than returning bool, or a three-way comparison whose
  /// result is compared with 0.
  template <class F>
  void sort_by(F compare) {
    auto less = slice::detail::less_from_compare<T>(compare);
    slice::detail::merge_sort(ptr_, len(), less);
  }
  /// Stable sort by `key(element)`.
  template <class K>
  void sort_by_key(K key) {
    auto less = slice::detail::less_from_key<T>(key);
    slice::detail::merge_sort(ptr_, len(), less);
  }
  /// Unstable sort (quicksort, no allocation) by `<`; equal elements may be reordered.
  void sort_unstable() { sort_unstable_by(slice::detail::NaturalLess<T>()); }
  /// Unstable sort by `compare(a, b)`.
  template <class F>
  void sort_unstable_by(F compare) {
    auto less = slice::detail::less_from_compare<T>(compare);
    slice::detail::quicksort(ptr_, len(), less);
  }
  /// Unstable sort by `key(element)`.
  template <class K>
  void sort_unstable_by_key(K key) {
    auto less = slice::detail::less_from_key<T>(key);
    slice::detail::quicksort(ptr_, len(), less);
  }

 private:
  static constexpr const alloc::detail::Elem& ELEM = detail::ELEM<T>;

  static T* dangling_ptr() noexcept { return static_cast<T*>(alloc::detail::dangling(alignof(T))); }
  void reset() noexcept { ptr_ = end_ = cap_ = dangling_ptr(); }
  void drop() noexcept(std::is_nothrow_destructible_v<T>) { drop_parts(ptr_, len(), capacity()); }
  // The buffer is freed even when an element's destructor panics.
  static void drop_parts(T* p, usize len, usize cap) noexcept(std::is_nothrow_destructible_v<T>) {
    struct Free {
      T* p;
      usize cap;
      ~Free() {
        // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is meant
        if (cap != 0) __tavo_dealloc(p, cap * sizeof(T), alignof(T));
      }
    } free{p, cap};
    detail::destroy(p, len);
  }
  // The shared paths work on the storage as (pointer, capacity).
  alloc::detail::Buf buf() const noexcept { return {ptr_, capacity()}; }
  void adopt(const alloc::detail::Buf& b, usize len) noexcept {
    ptr_ = static_cast<T*>(b.ptr);
    end_ = ptr_ + len;
    cap_ = ptr_ + b.cap;
  }
  void raw_allocate(usize n) {
    alloc::detail::Buf b = buf();
    alloc::detail::allocate(b, n, false, ELEM);
    adopt(b, 0);
  }
  void raw_reserve(usize additional, bool exact) {
    alloc::detail::Buf b = buf();
    const usize n = len();
    alloc::detail::reserve(b, n, additional, exact, ELEM);
    adopt(b, n);
  }
  void raw_shrink(usize amount) {
    alloc::detail::Buf b = buf();
    const usize n = len();
    alloc::detail::shrink(b, n, amount, ELEM);
    adopt(b, n);
  }
  // Out of line and given the storage by value, not `this`, so a Vec whose address is never
  // taken stays in registers through a loop of pushes.
  [[gnu::noinline]] static alloc::detail::Buf grown_by_one(alloc::detail::Buf b, usize len) {
    alloc::detail::reserve(b, len, 1, false, ELEM);
    return b;
  }
  void grow_one() {
    const usize n = len();
    adopt(grown_by_one(buf(), n), n);
  }
  Result<void, TryReserveError> try_grow(usize additional, bool exact) noexcept {
    if (capacity() - len() >= additional) return {};
    TryReserveError e = TryReserveError::capacity_overflow();
    alloc::detail::Buf b = buf();
    const usize n = len();
    if (!alloc::detail::try_reserve(b, n, additional, exact, ELEM, &e)) return Err(e);
    adopt(b, n);
    return {};
  }
  template <class U>
  void push_unchecked(U&& x) {
    ::new (static_cast<void*>(end_)) T(std::forward<U>(x));
    ++end_;
  }
  void copy_in_exact(const T* src, usize n) {
    raw_allocate(n);
    if constexpr (std::is_trivially_copyable_v<T>) {
      if (n) std::memcpy(static_cast<void*>(ptr_), src, n * sizeof(T));
      end_ = ptr_ + n;
    } else {
      for (usize i = 0; i < n; ++i) push_unchecked(src[i]);
    }
  }

  T* ptr_;
  T* end_; // ptr_ + length
  T* cap_; // ptr_ + capacity
};

namespace detail {
template <class T>
void relocate(void* dst, void* src, usize n) {
  T* d = static_cast<T*>(dst);
  T* s = static_cast<T*>(src);
  for (usize i = 0; i < n; ++i) {
    ::new (static_cast<void*>(d + i)) T(std::move(s[i]));
    s[i].~T();
  }
}

// Element-wise equality; bytes compare at once where that is the same thing.
template <class T>
bool slices_equal(const T* a, usize na, const T* b, usize nb) {
  if (na != nb) return false;
  if constexpr (std::is_integral_v<T> || std::is_pointer_v<T>) {
    return na == 0 || std::memcmp(a, b, na * sizeof(T)) == 0;
  } else {
    for (usize i = 0; i < na; ++i)
      if (!(a[i] == b[i])) return false;
    return true;
  }
}

// Destroys n elements in order. Should one destructor panic, the guard destroys the rest while
// the panic unwinds (a second panic then terminates), so none is skipped.
template <class T>
void destroy(T* p, usize n) noexcept(std::is_nothrow_destructible_v<T>) {
  if constexpr (std::is_trivially_destructible_v<T>) {
    return;
  } else if constexpr (std::is_nothrow_destructible_v<T>) {
    for (usize i = 0; i < n; ++i) p[i].~T();
  } else {
    struct Rest {
      T* p;
      usize i;
      usize n;
      ~Rest() {
        while (i < n) p[i++].~T();
      }
    } rest{p, 0, n};
    while (rest.i < rest.n) rest.p[rest.i++].~T();
  }
}
} // namespace detail

} // namespace tavo

#include <tavo/detail/merge_sort.hpp>
