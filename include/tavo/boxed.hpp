// layer: alloc
// Box<T>: one heap object with a single owner, allocated through the entry points. Box<T[]> is a
// fixed-length heap array. A Box of a polymorphic class also carries the record of the object's
// own type (its size, alignment and destructor), so a Box<Derived> becomes a Box<Base> and is
// still freed with the layout it was allocated with. A moved-from Box is empty. A panic from the
// held value's destructor reaches the caller of move-assignment (noexcept only when T's destructor
// is), the memory freed first; from the Box's own destructor it terminates, as from
// std::unique_ptr's.
#pragma once

#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/fmt/builders.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI {

namespace detail {

// The record of the allocated object's own type.
struct Meta {
  void (*destroy)(void* object);
  usize size;
  usize align;
};
template <class D>
void destroy_as(void* p) {
  static_cast<D*>(p)->~D();
}
template <class D>
inline constexpr Meta META{&destroy_as<D>, sizeof(D), alignof(D)};

// Only polymorphic classes need the record: any other T is exactly the allocated type.
template <class T>
struct MetaSlot {
  static constexpr bool present = false;
};
template <class T>
requires std::is_polymorphic_v<T>
struct MetaSlot<T> {
  static constexpr bool present = true;
  const Meta* meta = nullptr;
};

TAVO_API void* allocate(alloc::Layout l);

// Frees the block unless the object was built: a constructor that panics leaks nothing.
template <class T>
struct Construct {
  void* mem = allocate(alloc::Layout::of<T>());
  bool built = false;
  ~Construct() {
    if (!built) __tavo_dealloc(mem, sizeof(T), alignof(T));
  }
  template <class... A>
  T* operator()(A&&... args) {
    T* p = ::new (mem) T(std::forward<A>(args)...);
    built = true;
    return p;
  }
};

} // namespace detail

template <class T>
class Box {
  static_assert(std::is_object_v<T> && !std::is_array_v<T>, "Box<T[]> holds arrays");

 public:
  using element_type = T;
  using tavo_trivially_relocatable = void;

  Box() noexcept = default; // empty
  // Moves (or copies) a value onto the heap.
  explicit Box(T value) requires std::is_move_constructible_v<T> {
    ptr_ = detail::Construct<T>{}(std::move(value));
    set_meta<T>();
  }
  template <class... A>
  static Box make(A&&... args) {
    Box b;
    b.ptr_ = detail::Construct<T>{}(std::forward<A>(args)...);
    b.template set_meta<T>();
    return b;
  }

  Box(Box&& o) noexcept : ptr_(o.ptr_), meta_(o.meta_) { o.ptr_ = nullptr; }
  // Destroys the old value (may panic when its destructor may) after taking o's.
  Box& operator=(Box&& o) noexcept(std::is_nothrow_destructible_v<T>) {
    if (this != &o) {
      T* const old = std::exchange(ptr_, std::exchange(o.ptr_, nullptr));
      const detail::MetaSlot<T> old_meta = std::exchange(meta_, o.meta_);
      drop_parts(old, old_meta);
    }
    return *this;
  }
  // A Box of a derived class becomes a Box of its polymorphic base.
  template <class U>
  requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*> && std::is_polymorphic_v<T>)
      Box(Box<U>&& o)
  noexcept : ptr_(o.ptr_) {
    meta_.meta = o.meta_.meta;
    o.ptr_ = nullptr;
  }
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  ~Box() { drop(); }

  // A new Box holding a copy of the value (not for polymorphic classes: a copy would slice).
  Box clone() const requires std::is_copy_constructible_v<T> &&(!std::is_polymorphic_v<T>) {
    return Box(*ptr_);
  }

  T* get() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  T* operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Moves the value out and frees the memory.
  T into_inner() && requires std::is_move_constructible_v<T> &&(!std::is_polymorphic_v<T>) {
    T out(std::move(*ptr_));
    drop();
    return out;
  }
  // Gives up ownership; from_raw takes it back.
  T* into_raw() && noexcept requires(!std::is_polymorphic_v<T>) {
    return std::exchange(ptr_, nullptr);
  }
  // p must come from into_raw (or be null).
  static Box from_raw(T* p) noexcept requires(!std::is_polymorphic_v<T>) {
    Box b;
    b.ptr_ = p;
    return b;
  }

  friend bool operator==(const Box& a, const Box& b) requires std::equality_comparable<T> {
    return *a == *b;
  }
  fmt::Result fmt_debug(fmt::Formatter& f) const requires fmt::detail::HasDebug<T> {
    return fmt::detail::call_fmt_debug(*ptr_, f);
  }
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

// A fixed-length heap array. Its memory has the layout (len * sizeof(T), alignof(T)); an empty
// one holds the dangling pointer and frees nothing.
template <class T>
class Box<T[]> {
 public:
  using element_type = T;
  using value_type = T;
  using tavo_trivially_relocatable = void;

  Box() noexcept : ptr_(static_cast<T*>(alloc::detail::dangling(alignof(T)))), len_(0) {}
  // Takes the Vec's memory, first shrinking its capacity to its length.
  explicit Box(Vec<T>&& v) {
    v.shrink_to_fit();
    auto parts = std::move(v).into_raw_parts();
    ptr_ = parts.ptr;
    len_ = parts.len;
  }
  static Box from(std::span<const T> items) requires std::is_copy_constructible_v<T> {
    return Box(Vec<T>::from(items));
  }
  Box(Box&& o) noexcept : ptr_(o.ptr_), len_(o.len_) { o.reset(); }
  // Destroys the old elements (may panic when their destructor may) after taking o's.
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
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  ~Box() { drop(); }

  Box clone() const requires std::is_copy_constructible_v<T> { return from(as_slice()); }
  // Back to a Vec whose capacity is the length.
  Vec<T> into_vec() && noexcept {
    Vec<T> v = Vec<T>::from_raw_parts(ptr_, len_, len_);
    reset();
    return v;
  }

  usize len() const noexcept { return len_; }
  usize size() const noexcept { return len_; }
  bool is_empty() const noexcept { return len_ == 0; }
  bool empty() const noexcept { return len_ == 0; }
  T* data() const noexcept { return ptr_; }
  T* begin() const noexcept { return ptr_; }
  T* end() const noexcept { return ptr_ + len_; }
  // As Vec's: an index past the end panics at the library's location, not the caller's.
  TAVO_MACHINERY T& operator[](usize i) const {
    if (i >= len_) [[unlikely]]
      detail::index_fail(i, len_);
    return ptr_[i];
  }
  std::span<T> as_mut_slice() const noexcept { return {ptr_, len_}; }
  std::span<const T> as_slice() const noexcept { return {ptr_, len_}; }
  operator std::span<T>() const noexcept { return as_mut_slice(); }
  operator std::span<const T>() const noexcept { return as_slice(); }

  friend bool operator==(const Box& a, const Box& b) requires std::equality_comparable<T> {
    return detail::slices_equal(a.ptr_, a.len_, b.ptr_, b.len_);
  }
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

// A Vec's elements as a fixed-length array (capacity shrunk to the length first).
template <class T>
Box<T[]> into_boxed_slice(Vec<T>&& v) {
  return Box<T[]>(std::move(v));
}

template <class T, class... A>
requires(!std::is_array_v<T>) Box<T> make_box(A&&... args) {
  return Box<T>::make(std::forward<A>(args)...);
}

} // namespace tavo
