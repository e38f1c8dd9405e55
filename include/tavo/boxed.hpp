// layer: alloc
/// \file
/// Box<T>: one heap object with a single owner, allocated through the entry points. Box<T[]> is a
/// fixed-length heap array. A Box of a polymorphic class also carries the record of the object's
/// own type (its size, alignment and destructor), so a Box<Derived> becomes a Box<Base> and is
/// still freed with the layout it was allocated with. A moved-from Box is empty. A panic from the
/// held value's destructor reaches the caller of move-assignment (noexcept only when T's destructor
/// is), the memory freed first; from the Box's own destructor it terminates, as from
/// std::unique_ptr's.
///
/// Example (examples/doc/boxed.cpp):
/// \include boxed.cpp
#pragma once

#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/detail/box.hpp>
#include <tavo/fmt/builders.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI {

/// One heap object of type T with a single owner (see this file's overview). Empty when
/// default-constructed or moved from; dereferencing an empty Box is undefined behaviour. Debug and
/// Display are the held value's.
template <class T>
class Box {
  static_assert(std::is_object_v<T> && !std::is_array_v<T>, "Box<T[]> holds arrays");

 public:
  /// The held type.
  using element_type = T;
  /// A Box holds no pointer into itself: moving its bytes moves it.
  using tavo_trivially_relocatable = void;

  /// An empty Box, owning nothing.
  Box() noexcept = default; // empty
  /// Moves (or copies) `value` into a new heap block. Out of memory goes to the allocation-error
  /// hook.
  explicit Box(T value) requires std::is_move_constructible_v<T> {
    ptr_ = detail::Construct<T>{}(std::move(value));
    set_meta<T>();
  }
  /// Constructs a T from `args` in a new heap block (tavo::make_box<T>(args...) is the same). A
  /// constructor that panics leaks nothing: the block is freed as the panic passes.
  template <class... A>
  static Box make(A&&... args) {
    Box b;
    b.ptr_ = detail::Construct<T>{}(std::forward<A>(args)...);
    b.template set_meta<T>();
    return b;
  }

  /// Takes o's object; o is left empty.
  Box(Box&& o) noexcept : ptr_(o.ptr_), meta_(o.meta_) { o.ptr_ = nullptr; }
  /// Takes o's object (o is left empty), then destroys and frees the old one: it may panic when T's
  /// destructor may, the memory freed first.
  Box& operator=(Box&& o) noexcept(std::is_nothrow_destructible_v<T>) {
    if (this != &o) {
      T* const old = std::exchange(ptr_, std::exchange(o.ptr_, nullptr));
      const detail::MetaSlot<T> old_meta = std::exchange(meta_, o.meta_);
      drop_parts(old, old_meta);
    }
    return *this;
  }
  /// A Box of a derived class becomes a Box of its polymorphic base; it still frees the object with
  /// the layout it was allocated with. `o` is left empty.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*> && std::is_polymorphic_v<T>)
      Box(Box<U>&& o)
  noexcept : ptr_(o.ptr_) {
    meta_.meta = o.meta_.meta;
    o.ptr_ = nullptr;
  }
  /// @{
  /// Not copyable: clone() copies the value.
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  /// @}
  /// Destroys and frees the held object, if any. A panic from its destructor terminates the
  /// process, as from std::unique_ptr's.
  ~Box() { drop(); }

  /// A new Box holding a copy of the value (not for polymorphic classes: a copy would slice).
  Box clone() const requires std::is_copy_constructible_v<T> &&(!std::is_polymorphic_v<T>) {
    return Box(*ptr_);
  }

  /// The held object, or null when empty.
  T* get() const noexcept { return ptr_; }
  /// The held object, unchecked: undefined behaviour when empty.
  T& operator*() const noexcept { return *ptr_; }
  /// The held object's members, unchecked: undefined behaviour when empty.
  T* operator->() const noexcept { return ptr_; }
  /// Whether it holds an object.
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  /// Moves the value out and frees the memory; the Box is left empty (not for polymorphic classes).
  T into_inner() && requires std::is_move_constructible_v<T> &&(!std::is_polymorphic_v<T>) {
    T out(std::move(*ptr_));
    drop();
    return out;
  }
  /// Gives up ownership of the object, leaving the Box empty; from_raw takes it back (not for
  /// polymorphic classes).
  T* into_raw() && noexcept requires(!std::is_polymorphic_v<T>) {
    return std::exchange(ptr_, nullptr);
  }
  /// Takes back ownership of `p`, which must come from into_raw (or be null).
  static Box from_raw(T* p) noexcept requires(!std::is_polymorphic_v<T>) {
    Box b;
    b.ptr_ = p;
    return b;
  }

  /// Whether the held values are equal (both Boxes must hold one).
  friend bool operator==(const Box& a, const Box& b) requires std::equality_comparable<T> {
    return *a == *b;
  }
  /// The held value's Debug.
  fmt::Result fmt_debug(fmt::Formatter& f) const requires fmt::detail::HasDebug<T> {
    return fmt::detail::call_fmt_debug(*ptr_, f);
  }
  /// The held value's Display.
  fmt::Result fmt_display(fmt::Formatter& f) const requires fmt::detail::HasDisplay<T> {
    return fmt::detail::call_fmt_display(*ptr_, f);
  }

 private:
  template <class U>
  friend class Box;

  template <class D>
  void set_meta() noexcept {
    if constexpr (detail::MetaSlot<T>::present) meta_.meta = &detail::META<D>;
  }
  // The memory is freed even when the destructor panics.
  void drop() noexcept(std::is_nothrow_destructible_v<T>) {
    drop_parts(std::exchange(ptr_, nullptr), meta_);
  }
  static void drop_parts(T* p, [[maybe_unused]] detail::MetaSlot<T> meta) noexcept(
      std::is_nothrow_destructible_v<T>) {
    if (p == nullptr) return;
    struct Free {
      void* p;
      usize size, align;
      ~Free() { __tavo_dealloc(p, size, align); }
    };
    if constexpr (detail::MetaSlot<T>::present) {
      // The allocation starts at the most derived object.
      void* whole = dynamic_cast<void*>(p);
      const detail::Meta* m = meta.meta;
      Free free{whole, m->size, m->align};
      m->destroy(whole);
    } else {
      Free free{p, sizeof(T), alignof(T)};
      p->~T();
    }
  }

  T* ptr_ = nullptr;
  [[no_unique_address]] detail::MetaSlot<T> meta_;
};

/// A fixed-length heap array of T. Its memory has the layout (len * sizeof(T), alignof(T)); an
/// empty one holds the dangling pointer and frees nothing. A moved-from one is empty. Debug is the
/// list of the elements, `[1, 2]`.
template <class T>
class Box<T[]> {
 public:
  /// @{
  /// The element type.
  using element_type = T;
  using value_type = T;
  /// @}
  /// It holds no pointer into itself: moving its bytes moves it.
  using tavo_trivially_relocatable = void;

  /// The empty array, owning nothing.
  Box() noexcept : ptr_(static_cast<T*>(alloc::detail::dangling(alignof(T)))), len_(0) {}
  /// Takes the Vec's memory, first shrinking its capacity to its length; `v` is left empty.
  explicit Box(Vec<T>&& v) {
    v.shrink_to_fit();
    auto parts = std::move(v).into_raw_parts();
    ptr_ = parts.ptr;
    len_ = parts.len;
  }
  /// Copies of the span's elements.
  static Box from(std::span<const T> items) requires std::is_copy_constructible_v<T> {
    return Box(Vec<T>::from(items));
  }
  /// Takes o's elements; o is left empty.
  Box(Box&& o) noexcept : ptr_(o.ptr_), len_(o.len_) { o.reset(); }
  /// Takes o's elements (o is left empty), then destroys the old ones: it may panic when their
  /// destructor may, the memory freed first.
  Box& operator=(Box&& o) noexcept(std::is_nothrow_destructible_v<T>) {
    if (this != &o) {
      T* const old = ptr_;
      const usize old_len = len_;
      ptr_ = o.ptr_;
      len_ = o.len_;
      o.reset();
      drop_parts(old, old_len);
    }
    return *this;
  }
  /// @{
  /// Not copyable: clone() copies the elements.
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  /// @}
  /// Destroys the elements and frees the memory; a panic from an element's destructor terminates.
  ~Box() { drop(); }

  /// A copy of the elements in a new array.
  Box clone() const requires std::is_copy_constructible_v<T> { return from(as_slice()); }
  /// Back to a Vec whose capacity is the length; the array is left empty.
  Vec<T> into_vec() && noexcept {
    Vec<T> v = Vec<T>::from_raw_parts(ptr_, len_, len_);
    reset();
    return v;
  }

  /// @{
  /// The number of elements (size() is the same).
  usize len() const noexcept { return len_; }
  usize size() const noexcept { return len_; }
  /// @}
  /// @{
  /// Whether it has no elements (empty() is the same).
  bool is_empty() const noexcept { return len_ == 0; }
  bool empty() const noexcept { return len_ == 0; }
  /// @}
  /// The elements' address (never null).
  T* data() const noexcept { return ptr_; }
  /// @{
  /// The elements as a range.
  T* begin() const noexcept { return ptr_; }
  T* end() const noexcept { return ptr_ + len_; }
  /// @}
  /// The element at `i`. As Vec's: an index past the end panics with
  /// "index out of bounds: the len is {} but the index is {}" at the library's location, not the
  /// caller's.
  TAVO_MACHINERY T& operator[](usize i) const {
    if (i >= len_) [[unlikely]]
      detail::index_fail(i, len_);
    return ptr_[i];
  }
  /// @{
  /// The elements as a span (also by conversion).
  std::span<T> as_mut_slice() const noexcept { return {ptr_, len_}; }
  std::span<const T> as_slice() const noexcept { return {ptr_, len_}; }
  operator std::span<T>() const noexcept { return as_mut_slice(); }
  operator std::span<const T>() const noexcept { return as_slice(); }
  /// @}

  /// Element-wise equality.
  friend bool operator==(const Box& a, const Box& b) requires std::equality_comparable<T> {
    return detail::slices_equal(a.ptr_, a.len_, b.ptr_, b.len_);
  }
  /// Debug: the elements as a list, `[1, 2]`.
  fmt::Result fmt_debug(fmt::Formatter& f) const requires fmt::detail::HasDebug<T> {
    return f.debug_list().entries(as_slice()).finish();
  }

 private:
  void reset() noexcept {
    ptr_ = static_cast<T*>(alloc::detail::dangling(alignof(T)));
    len_ = 0;
  }
  // The memory is freed even when an element's destructor panics.
  void drop() noexcept(std::is_nothrow_destructible_v<T>) {
    T* const p = ptr_;
    const usize n = len_;
    reset();
    drop_parts(p, n);
  }
  static void drop_parts(T* p, usize n) noexcept(std::is_nothrow_destructible_v<T>) {
    struct Free {
      T* p;
      usize n;
      ~Free() {
        if (n != 0) __tavo_dealloc(p, n * sizeof(T), alignof(T));
      }
    } free{p, n};
    detail::destroy(p, n);
  }

  T* ptr_;
  usize len_;
};

/// A Vec's elements as a fixed-length array (capacity shrunk to the length first); `v` is left
/// empty.
template <class T>
Box<T[]> into_boxed_slice(Vec<T>&& v) {
  return Box<T[]>(std::move(v));
}

/// A Box<T> constructed from `args`, as Box<T>::make.
template <class T, class... A>
requires(!std::is_array_v<T>) Box<T> make_box(A&&... args) {
  return Box<T>::make(std::forward<A>(args)...);
}

} // namespace tavo
