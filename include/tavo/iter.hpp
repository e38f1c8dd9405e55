// layer: core
/// \file
/// Range-for over the library's iterators. Every library iterator has `std::optional<Item> next()`
/// and derives from NextRange, which gives it begin() and end(): `for (auto& x : it)` advances the
/// object itself, a const one is walked on a copy, and `iter::End` is the end of every range.
/// Items that are `detail::Ref<T>` (references inside an optional) are dereferenced as `T&`.
///
/// Example (examples/doc/str.cpp):
/// \include str.cpp
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <tavo/detail/ref.hpp>
#include <tavo/version.hpp>
#include <type_traits>
#include <utility>

/// Iteration support: the range that range-for walks over the library's iterators.
namespace tavo::inline TAVO_ABI::iter {

/// The end of every range: an iterator reaches it once next() has nothing more.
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

template <class W, class Item>
class Take;
template <class W, class Item>
class Skip;

/// The range-for base of an iterator D whose next() yields std::optional<Item>: range-for,
/// collect(), count(), last(), nth(), take() and skip() for every library iterator.
template <class D, class Item>
class NextRange {
 public:
  /// The items' type.
  using value_type = Item;
  /// The iterator of a range-for over the object itself.
  using Iterator = detail::Cursor<D*, Item>;
  /// The iterator of a range-for over a const object: it walks a copy.
  using CopyIterator = detail::Cursor<D, Item>;

  /// Starts the walk over the object itself: calls next() once.
  Iterator begin() { return Iterator(static_cast<D*>(this)); }
  /// Starts the walk over a copy (a const object; needs a copyable D).
  CopyIterator begin() const { return CopyIterator(*static_cast<const D*>(this)); }
  /// The end of the range.
  End end() const noexcept { return {}; }

  /// Drains the iterator into anything with push_back or push: `collect<Vec<Str>>()`.
  template <class C>
  C collect() {
    C c;
    while (auto x = self().next()) {
      if constexpr (requires { c.push_back(std::move(*x)); })
        c.push_back(std::move(*x));
      else
        c.push(std::move(*x));
    }
    return c;
  }

  /// Drains the iterator: how many items it had left.
  std::size_t count() {
    std::size_t n = 0;
    while (self().next()) ++n;
    return n;
  }
  /// Drains the iterator: its last item, none if it had none left.
  std::optional<Item> last() {
    std::optional<Item> last;
    while (auto x = self().next()) {
      // Rebuilt rather than assigned: an item of references would assign through them.
      last.reset();
      last.emplace(std::move(*x));
    }
    return last;
  }
  /// Skips n items and returns the next one (nth(0) is next()); none if the iterator ends first.
  std::optional<Item> nth(std::size_t n) {
    for (; n > 0; --n)
      if (!self().next()) return std::nullopt;
    return self().next();
  }
  /// The next n items at most, as an iterator of its own. On a named iterator it advances that
  /// one, which goes on after them; on a temporary it takes the iterator over.
  Take<D*, Item> take(std::size_t n) & { return Take<D*, Item>(&self(), n); }
  /// take() on a temporary: the adapter holds the iterator.
  Take<D, Item> take(std::size_t n) && { return Take<D, Item>(std::move(self()), n); }
  /// The items after the first n (skipped at the first next()), borrowing or taking over the
  /// iterator as take() does.
  Skip<D*, Item> skip(std::size_t n) & { return Skip<D*, Item>(&self(), n); }
  /// skip() on a temporary: the adapter holds the iterator.
  Skip<D, Item> skip(std::size_t n) && { return Skip<D, Item>(std::move(self()), n); }

 private:
  D& self() noexcept { return *static_cast<D*>(this); }
};

namespace detail {
// The iterator an adapter drives: its own (W = D) or a borrowed one (W = D*).
template <class W>
constexpr auto& walked(W& w) noexcept {
  if constexpr (std::is_pointer_v<W>)
    return *w;
  else
    return w;
}
} // namespace detail

/// At most n items of another iterator (NextRange::take).
template <class W, class Item>
class Take : public NextRange<Take<W, Item>, Item> {
 public:
  /// Over `w` (an iterator, or a pointer to a borrowed one), stopping after n items.
  Take(W w, std::size_t n) : w_(std::move(w)), left_(n) {}
  /// The next item, none once n were given or the underlying iterator ended.
  std::optional<Item> next() {
    if (left_ == 0) return std::nullopt;
    --left_;
    return detail::walked(w_).next();
  }

 private:
  W w_;
  std::size_t left_;
};

/// Another iterator's items after its first n (NextRange::skip).
template <class W, class Item>
class Skip : public NextRange<Skip<W, Item>, Item> {
 public:
  /// Over `w` (an iterator, or a pointer to a borrowed one), dropping its first n items.
  Skip(W w, std::size_t n) : w_(std::move(w)), skip_(n) {}
  /// The next item; the first call first skips n (fewer if the iterator ends first).
  std::optional<Item> next() {
    for (; skip_ > 0; --skip_)
      if (!detail::walked(w_).next()) return std::nullopt;
    return detail::walked(w_).next();
  }

 private:
  W w_;
  std::size_t skip_;
};

} // namespace tavo::inline TAVO_ABI::iter
