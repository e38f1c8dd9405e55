// layer: alloc
/// \file
/// BTreeSet<T>: the ordered set, a BTreeMap whose values take no room of their own.
///
/// Example (examples/doc/btree.cpp):
/// \include btree.cpp
#pragma once

#include <tavo/btree_map.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::collections {

namespace btree {
/// The value of a set's map: it takes no room.
struct SetValZST {
  /// All are equal.
  friend constexpr bool operator==(SetValZST, SetValZST) noexcept { return true; }
};

/// The item of a set's iteration: a reference to the value.
template <class It>
using SetItem = ::tavo::detail::Ref<std::remove_reference_t<typename It::Item::first_type>>;

/// The values of a set in order, from both ends: the keys of a map iteration. An iterator, and a
/// range for a range-for.
template <class It>
class SetIter : public iter::NextRange<SetIter<It>, SetItem<It>> {
 public:
  /// The keys of `it`.
  explicit SetIter(It it) : it_(std::move(it)) {}
  /// The number of values still to come.
  usize len() const noexcept { return it_.len(); }
  /// The next value from the front, or nullopt.
  auto next() {
    auto x = it_.next();
    using R = std::optional<SetItem<It>>;
    return x ? R(x->first) : R();
  }
  /// The next value from the back, or nullopt.
  auto next_back() {
    auto x = it_.next_back();
    using R = std::optional<SetItem<It>>;
    return x ? R(x->first) : R();
  }
  using iter::NextRange<SetIter, SetItem<It>>::begin;
  /// Range-for: walks a copy, as the map's ranges do.
  auto begin() { return std::as_const(*this).begin(); }

 private:
  It it_;
};
} // namespace btree

/// The ordered set of T: a BTreeMap whose values take no room of their own (invalidation and
/// panics as BTreeMap's). Copying copies every value; a moved-from set is empty. Debug shows
/// `{a, b}` in order.
template <class T>
class BTreeSet {
  using Map = BTreeMap<T, btree::SetValZST>;

 public:
  /// The value type T.
  using value_type = T;
  /// The iterator of iter() and begin(): values in order.
  using Iter = btree::SetIter<typename Map::Iter>;
  /// The set holds no pointer into itself, so its bytes may be moved.
  using tavo_trivially_relocatable = void;

  /// An empty set; it allocates nothing until the first insertion.
  BTreeSet() noexcept = default;
  /// The listed values, copied (duplicates once).
  BTreeSet(std::initializer_list<T> items) requires std::copy_constructible<T> {
    for (const T& x : items) insert(x);
  }

  /// The number of values.
  usize len() const noexcept { return map_.len(); }
  /// Whether it has no values.
  bool is_empty() const noexcept { return map_.is_empty(); }
  /// The number of values, as len().
  usize size() const noexcept { return map_.len(); }
  /// Whether it has no values, as is_empty().
  bool empty() const noexcept { return map_.is_empty(); }
  /// Removes every value.
  void clear() { map_.clear(); }
  /// A copy of every value.
  BTreeSet clone() const { return *this; }

  /// Adds `value`; true if it was not present (an equal value present is kept).
  bool insert(T value) {
    // One entry serves both the test and the insertion. When an equal element exists it is kept
    // and the set does not change.
    auto e = map_.entry(std::move(value));
    if (e.is_occupied()) return false;
    e.vacant()->insert(btree::SetValZST{});
    return true;
  }
  /// Adds `value`, replacing an equal one; returns the replaced one, or nullopt.
  std::optional<T> replace(T value) {
    // The old element comes out before the new one goes in, so the insertion meets no equal key
    // and the set ends up holding the new object. The lookup must also come before value is moved
    // from.
    auto old = map_.remove_entry(value);
    map_.insert(std::move(value), btree::SetValZST{});
    if (!old) return std::nullopt;
    return std::move(old->first);
  }
  /// Whether a value equal to `v` is present. Any probe type comparable with T may be asked for.
  template <class Q = T>
  bool contains(const Q& v) const {
    return map_.contains_key(v);
  }
  /// The stored value equal to `v`, or null.
  template <class Q = T>
  const T* get(const Q& v) const {
    auto kv = map_.get_key_value(v);
    return kv ? &kv->first : nullptr;
  }
  /// Removes the value equal to `v`; true if there was one.
  template <class Q = T>
  bool remove(const Q& v) {
    return map_.remove(v).has_value();
  }
  /// Removes and returns the value equal to `v`, or nullopt.
  template <class Q = T>
  std::optional<T> take(const Q& v) {
    auto e = map_.remove_entry(v);
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  /// The least value, or null when empty.
  const T* first() const {
    auto kv = map_.first_key_value();
    return kv ? &kv->first : nullptr;
  }
  /// The greatest value, or null when empty.
  const T* last() const {
    auto kv = map_.last_key_value();
    return kv ? &kv->first : nullptr;
  }
  /// Removes and returns the least value, or nullopt when empty.
  std::optional<T> pop_first() {
    auto e = map_.pop_first();
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  /// Removes and returns the greatest value, or nullopt when empty.
  std::optional<T> pop_last() {
    auto e = map_.pop_last();
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  /// Keeps the values for which `pred(value)` holds.
  template <class F>
  void retain(F pred) {
    // The predicate sees only the key, and as const, because changing a key in place could break
    // the order.
    map_.retain([&](const T& k, btree::SetValZST&) { return pred(k); });
  }

  /// The values in order.
  Iter iter() const { return Iter(map_.iter()); }
  /// @{
  /// Range-for over the values in order, as iter().
  typename Iter::CopyIterator begin() const {
    const Iter it = iter();
    return it.begin();
  }
  iter::End end() const noexcept { return {}; }
  /// @}
  /// The values between two bounds; panics as BTreeMap::range.
  template <class Q>
  btree::SetIter<typename Map::Range> range(btree::Bound<Q> lo, btree::Bound<Q> hi) const {
    return btree::SetIter<typename Map::Range>(map_.range(lo, hi));
  }
  /// Consumes the set: its values in order, in a Vec; the set is left empty.
  Vec<T> into_vec() && {
    Vec<T> out = Vec<T>::with_capacity(len());
    for (auto& kv : std::move(map_).into_iter()) out.push(std::move(kv.first));
    return out;
  }

  /// Checks the tree's invariants, as BTreeMap::check_invariants.
  void check_invariants() const { map_.check_invariants(); }
  /// The map behind the set.
  const Map& as_map() const noexcept { return map_; }

  /// Debug. It shows `{a, b}` in order.
  friend fmt::Result fmt_debug(const BTreeSet& s, fmt::Formatter& f) {
    return f.debug_set().entries(s.iter()).finish();
  }
  /// Whether both hold equal values.
  friend bool operator==(const BTreeSet& a,
                         const BTreeSet& b) requires std::equality_comparable<T> {
    return a.map_ == b.map_;
  }

 private:
  Map map_;
};

} // namespace tavo::collections

namespace tavo::inline TAVO_ABI {
using collections::BTreeSet;
}
