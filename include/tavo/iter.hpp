// layer: core
// Range-for over the library's iterators. Every library iterator has `std::optional<Item> next()`
// and derives from NextRange, which gives it begin() and end(): `for (auto& x : it)` advances the
// object itself, a const one is walked on a copy, and `iter::End` is the end of every range.
// Items that are `detail::Ref<T>` (references inside an optional) are dereferenced as `T&`.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <tavo/detail/ref.hpp>
#include <tavo/version.hpp>
#include <type_traits>
#include <utility>

namespace tavo::inline TAVO_ABI::iter {

// The end of every range: an iterator reaches it once next() has nothing more.
struct End {};

namespace detail {

template <class T>
constexpr T& item_ref(T& x) noexcept {
  return x;
}
template <class T>
constexpr T& item_ref(::tavo::detail::Ref<T>& r) noexcept {
  return r.get();
}

// Walk is D* (the loop advances the object itself) or D (the iterator's own copy).
template <class Walk, class Item>
class Cursor {
  static constexpr bool BY_POINTER = std::is_pointer_v<Walk>;

 public:
  using value_type = std::remove_cvref_t<decltype(item_ref(std::declval<Item&>()))>;
  using difference_type = std::ptrdiff_t;

  Cursor() = default;
  explicit Cursor(Walk w) : walk_(std::move(w)), cur_(walk().next()) {}

  // The item stays in the iterator until the next step, so a loop body may move from it.
  decltype(auto) operator*() const { return item_ref(*cur_); }
  auto* operator->() const { return &item_ref(*cur_); }
  Cursor& operator++() {
    // Rebuilt rather than assigned: an item of references would assign through them.
    cur_.~optional();
    ::new (static_cast<void*>(&cur_)) std::optional<Item>(walk().next());
    return *this;
  }
  void operator++(int) { ++*this; }
  friend bool operator==(const Cursor& c, End) noexcept { return !c.cur_.has_value(); }

 private:
  auto& walk() {
    if constexpr (BY_POINTER)
      return *walk_;
    else
      return walk_;
  }
  Walk walk_{};
  mutable std::optional<Item> cur_;
};

} // namespace detail

// The range-for base of an iterator D whose next() yields std::optional<Item>.
template <class D, class Item>
class NextRange {
 public:
  using value_type = Item;
  using Iterator = detail::Cursor<D*, Item>;
  using CopyIterator = detail::Cursor<D, Item>;

  Iterator begin() { return Iterator(static_cast<D*>(this)); }
  // Needs a copyable D.
  CopyIterator begin() const { return CopyIterator(*static_cast<const D*>(this)); }
  End end() const noexcept { return {}; }

  // Drains the iterator into anything with push_back.
  template <class C>
  C collect() {
    C c;
    while (auto x = static_cast<D*>(this)->next()) c.push_back(std::move(*x));
    return c;
  }
};

} // namespace tavo::inline TAVO_ABI::iter
