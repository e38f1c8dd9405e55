// layer: alloc
// BTreeSet<T>: the ordered set, a BTreeMap whose values take no room of their own.
#pragma once

#include <tavo/btree_map.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::collections {

namespace btree {
struct SetValZST {
  friend constexpr bool operator==(SetValZST, SetValZST) noexcept { return true; }
};

// The keys of a map iteration.
template <class It>
using SetItem = ::tavo::detail::Ref<std::remove_reference_t<typename It::Item::first_type>>;

template <class It>
class SetIter : public iter::NextRange<SetIter<It>, SetItem<It>> {
 public:
  explicit SetIter(It it) : it_(std::move(it)) {}
  usize len() const noexcept { return it_.len(); }
  auto next() {
    auto x = it_.next();
    using R = std::optional<SetItem<It>>;
    return x ? R(x->first) : R();
  }
  auto next_back() {
    auto x = it_.next_back();
    using R = std::optional<SetItem<It>>;
    return x ? R(x->first) : R();
  }
  // Range-for walks a copy, as the map's ranges do.
  using iter::NextRange<SetIter, SetItem<It>>::begin;
  auto begin() { return std::as_const(*this).begin(); }

 private:
  It it_;
};
} // namespace btree

template <class T>
class BTreeSet {
  using Map = BTreeMap<T, btree::SetValZST>;

 public:
  using value_type = T;
  using Iter = btree::SetIter<typename Map::Iter>;
  using tavo_trivially_relocatable = void;

  BTreeSet() noexcept = default;
  BTreeSet(std::initializer_list<T> items) requires std::copy_constructible<T> {
    for (const T& x : items) insert(x);
  }

  usize len() const noexcept { return map_.len(); }
  bool is_empty() const noexcept { return map_.is_empty(); }
  usize size() const noexcept { return map_.len(); }
  bool empty() const noexcept { return map_.is_empty(); }
  void clear() { map_.clear(); }
  BTreeSet clone() const { return *this; }

  // True if the value was not present.
  bool insert(T value) {
    auto e = map_.entry(std::move(value));
    if (e.is_occupied()) return false;
    e.vacant()->insert(btree::SetValZST{});
    return true;
  }
  // Adds the value, replacing an equal one; returns the replaced one.
  std::optional<T> replace(T value) {
    auto old = map_.remove_entry(value);
    map_.insert(std::move(value), btree::SetValZST{});
    if (!old) return std::nullopt;
    return std::move(old->first);
  }
  template <class Q = T>
  bool contains(const Q& v) const {
    return map_.contains_key(v);
  }
  template <class Q = T>
  const T* get(const Q& v) const {
    auto kv = map_.get_key_value(v);
    return kv ? &kv->first : nullptr;
  }
  template <class Q = T>
  bool remove(const Q& v) {
    return map_.remove(v).has_value();
  }
  template <class Q = T>
  std::optional<T> take(const Q& v) {
    auto e = map_.remove_entry(v);
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  const T* first() const {
    auto kv = map_.first_key_value();
    return kv ? &kv->first : nullptr;
  }
  const T* last() const {
    auto kv = map_.last_key_value();
    return kv ? &kv->first : nullptr;
  }
  std::optional<T> pop_first() {
    auto e = map_.pop_first();
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  std::optional<T> pop_last() {
    auto e = map_.pop_last();
    if (!e) return std::nullopt;
    return std::move(e->first);
  }
  template <class F>
  void retain(F pred) {
    map_.retain([&](const T& k, btree::SetValZST&) { return pred(k); });
  }

  Iter iter() const { return Iter(map_.iter()); }
  typename Iter::CopyIterator begin() const {
    const Iter it = iter();
    return it.begin();
  }
  iter::End end() const noexcept { return {}; }
  template <class Q>
  btree::SetIter<typename Map::Range> range(btree::Bound<Q> lo, btree::Bound<Q> hi) const {
    return btree::SetIter<typename Map::Range>(map_.range(lo, hi));
  }
  // Consumes the set: its values in order.
  Vec<T> into_vec() && {
    Vec<T> out = Vec<T>::with_capacity(len());
    for (auto& kv : std::move(map_).into_iter()) out.push(std::move(kv.first));
    return out;
  }

  void check_invariants() const { map_.check_invariants(); }
  const Map& as_map() const noexcept { return map_; }

  friend fmt::Result fmt_debug(const BTreeSet& s, fmt::Formatter& f) {
    return f.debug_set().entries(s.iter()).finish();
  }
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
