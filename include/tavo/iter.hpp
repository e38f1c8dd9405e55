// layer: core
// Range-for over the library's iterators: anything with `std::optional<Item> next()` can be
// walked with `for (auto x : it)` (the loop advances the object itself) and collected.
#pragma once

#include <cstddef>
#include <optional>
#include <tavo/version.hpp>
#include <utility>

namespace tavo::inline TAVO_ABI::iter {

template <class D, class Item>
class NextRange {
 public:
  using value_type = Item;
  struct Sentinel {};
  class Iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    explicit Iterator(D* d) : d_(d), cur_(d->next()) {}
    const Item& operator*() const { return *cur_; }
    const Item* operator->() const { return &*cur_; }
    Iterator& operator++() {
      cur_ = d_->next();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& i, Sentinel) { return !i.cur_.has_value(); }

   private:
    D* d_ = nullptr;
    std::optional<Item> cur_;
  };
  Iterator begin() { return Iterator(static_cast<D*>(this)); }
  Sentinel end() const { return {}; }
  // Drains the iterator into anything with push_back.
  template <class C>
  C collect() {
    C c;
    while (auto x = static_cast<D*>(this)->next()) c.push_back(std::move(*x));
    return c;
  }
};

} // namespace tavo::iter
