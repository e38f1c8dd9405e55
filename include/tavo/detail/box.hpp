// layer: alloc
// The machinery of Box: the record of a polymorphic object's own type, and the construction
// guard that frees the block when a constructor panics.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>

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

} // namespace tavo
