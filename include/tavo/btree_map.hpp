// layer: alloc
/// \file
/// BTreeMap<K, V>: the ordered map, a B-tree of nodes holding up to eleven pairs
/// (detail/btree_node.hpp). Keys are ordered by `<=>` (or `<` where that is all a key type has);
/// lookups accept any probe type comparable with the key. Iteration is in key order from both ends;
/// the consuming iterator frees each node as it leaves it.
///
/// Invalidation. Pairs live in nodes that insertion splits and removal merges, so any insertion
/// or removal (insert, remove, pop_first/last, retain, entry(...).insert, clear) invalidates every
/// iterator, range and entry of the map and every reference to a key or value in it. Without
/// such a change, references to values (get, get_mut, iteration) stay valid, and assigning through
/// them changes no structure. An Entry borrows the map: use it before anything else touches the
/// map. A moved-from map is empty.
///
/// Panics. A range whose start is above its end, or whose equal ends are both excluded, panics with
/// a fixed message; running out of memory goes to the allocation-error hook.
///
/// Example (examples/doc/btree.cpp):
/// \include btree.cpp
#pragma once

#include <concepts>
#include <optional>
#include <utility>

#include <tavo/detail/btree_node.hpp>
#include <tavo/detail/ref.hpp>
#include <tavo/fmt.hpp>
#include <tavo/iter.hpp>

namespace tavo::inline TAVO_ABI::collections {

/// The ordered map (defined below).
template <class K, class V>
class BTreeMap;

/// The B-tree map's iterators, bounds and entries.
namespace btree {

/// A bound of a range query: a key included or excluded, or no bound.
template <class Q>
struct Bound {
  /// Which bound it is.
  enum class Kind : std::uint8_t { Included, Excluded, Unbounded };
  /// Which bound it is.
  Kind kind;
  /// The key (null when unbounded); it must outlive the query.
  const Q* key;
  /// The bound that includes `k`.
  static Bound included(const Q& k) { return {Kind::Included, &k}; }
  /// The bound that excludes `k`.
  static Bound excluded(const Q& k) { return {Kind::Excluded, &k}; }
  /// No bound.
  static Bound unbounded() { return {Kind::Unbounded, nullptr}; }
};

/// The pairs of a map in key order, from both ends, between two positions: the iterator of iter(),
/// iter_mut() and range(). A copy iterates on its own; a range-for holds its own copy of the
/// position, so loops over one map nest.
template <class K, class V, bool Mut>
class RangeIter
    : public iter::NextRange<RangeIter<K, V, Mut>,
                             std::pair<const K&, std::conditional_t<Mut, V&, const V&>>> {
 public:
  /// The value reference: mutable for iter_mut().
  using VRef = std::conditional_t<Mut, V&, const V&>;
  /// Each item: the key and a reference to its value.
  using Item = std::pair<const K&, VRef>;

  /// The empty iteration.
  RangeIter() = default;
  /// The `length` pairs between two leaf edges.
  RangeIter(detail::Handle<K, V> front, detail::Handle<K, V> back, usize length)
      : front_(front), back_(back), length_(length) {}

  /// The number of pairs still to come.
  usize len() const noexcept { return length_; }
  /// The next pair from the front, or nullopt.
  std::optional<Item> next() {
    detail::Handle<K, V> kv;
    if (!next_handle(kv)) return std::nullopt;
    return Item{kv.key(), kv.val()};
  }
  /// The next pair from the back, or nullopt.
  std::optional<Item> next_back() {
    detail::Handle<K, V> kv;
    if (!next_back_handle(kv)) return std::nullopt;
    return Item{kv.key(), kv.val()};
  }
  /// The next pair's position from the front; false at the end.
  bool next_handle(detail::Handle<K, V>& kv) {
    if (length_ == 0) return false;
    --length_;
    // Most steps stay inside a leaf.
    if (front_.idx < front_.node.len()) {
      kv = front_;
      ++front_.idx;
      return true;
    }
    kv = detail::replace(front_, [](detail::Handle<K, V> e) {
      detail::Handle<K, V> h, next;
      if (!detail::next_kv_and_edge(e, h, next)) TAVO_UNREACHABLE();
      return std::pair{next, h};
    });
    return true;
  }
  /// The next pair's position from the back; false at the end.
  bool next_back_handle(detail::Handle<K, V>& kv) {
    if (length_ == 0) return false;
    --length_;
    if (back_.idx > 0) {
      --back_.idx;
      kv = back_;
      return true;
    }
    kv = detail::replace(back_, [](detail::Handle<K, V> e) {
      detail::Handle<K, V> h, next;
      if (!detail::next_back_kv_and_edge(e, h, next)) TAVO_UNREACHABLE();
      return std::pair{next, h};
    });
    return true;
  }

  // Range-for walks a copy of the position, so loops over one map nest and the range itself can
  // be walked again.
  using iter::NextRange<RangeIter, Item>::begin;
  /// Range-for: walks a copy of the position, so loops over one map nest and the range itself
  /// can be walked again.
  auto begin() { return std::as_const(*this).begin(); }

 private:
  detail::Handle<K, V> front_{};
  detail::Handle<K, V> back_{};
  usize length_ = 0;
};

/// The keys or the values of an iteration (keys(), values(), values_mut()).
template <class It, class Proj>
class Projected
    : public iter::NextRange<Projected<It, Proj>, decltype(Proj{}(*std::declval<It&>().next()))> {
 public:
  /// Projects the items of `it`.
  explicit Projected(It it) : it_(std::move(it)) {}
  /// The next key or value from the front, or nullopt.
  auto next() -> std::optional<decltype(Proj{}(*std::declval<It&>().next()))> {
    auto x = it_.next();
    if (!x) return std::nullopt;
    return Proj{}(*x);
  }
  /// The next key or value from the back, or nullopt.
  auto next_back() -> decltype(next()) {
    auto x = it_.next_back();
    if (!x) return std::nullopt;
    return Proj{}(*x);
  }
  /// The number still to come.
  usize len() const noexcept { return it_.len(); }

 private:
  It it_;
};
/// The projection to keys.
struct ProjKey {
  template <class P>
  /// The pair's key.
  auto operator()(const P& p) const {
    return ::tavo::detail::Ref<const std::remove_reference_t<decltype(p.first)>>(p.first);
  }
};
/// The projection to values.
struct ProjVal {
  template <class P>
  /// The pair's value.
  auto operator()(const P& p) const {
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(p.second)>>)
      return ::tavo::detail::Ref<const std::remove_reference_t<decltype(p.second)>>(p.second);
    else
      return ::tavo::detail::Ref<std::remove_reference_t<decltype(p.second)>>(p.second);
  }
};

/// The consuming iterator (into_iter()): each pair is moved out as it is passed, and each node is
/// freed when the walk leaves it; destroying the iterator destroys the rest. Movable, not
/// copyable; a moved-from one is empty.
template <class K, class V>
class IntoIter : public iter::NextRange<IntoIter<K, V>, std::pair<K, V>> {
 public:
  /// Each item: the pair, moved out.
  using Item = std::pair<K, V>;
  /// The empty iteration.
  IntoIter() = default;
  /// Takes over a tree of `length` pairs.
  IntoIter(std::optional<detail::NodeRef<K, V>> root, usize length) : length_(length) {
    if (root) {
      front_ = detail::first_leaf_edge(*root);
      back_ = detail::last_leaf_edge(*root);
      live_ = true;
    }
  }
  /// Takes o's rest; o is left empty.
  IntoIter(IntoIter&& o) noexcept
      : front_(o.front_), back_(o.back_), length_(o.length_), live_(o.live_) {
    o.live_ = false;
    o.length_ = 0;
  }
  /// Destroys this one's rest and takes o's; o is left empty.
  IntoIter& operator=(IntoIter&& o) {
    if (this != &o) {
      finish();
      front_ = o.front_;
      back_ = o.back_;
      length_ = o.length_;
      live_ = o.live_;
      o.live_ = false;
      o.length_ = 0;
    }
    return *this;
  }
  /// Destroys the pairs not yet taken and frees the nodes.
  ~IntoIter() { finish(); }

  /// The number of pairs still to come.
  usize len() const noexcept { return length_; }
  /// The next pair from the front, or nullopt.
  std::optional<Item> next() {
    if (length_ == 0) return std::nullopt;
    --length_;
    detail::Handle<K, V> kv = detail::replace(front_, [](detail::Handle<K, V> e) {
      detail::Handle<K, V> h = next_kv_unchecked_dealloc(e);
      return std::pair{detail::next_leaf_edge(h), h};
    });
    return take(kv);
  }
  /// The next pair from the back, or nullopt.
  std::optional<Item> next_back() {
    if (length_ == 0) return std::nullopt;
    --length_;
    detail::Handle<K, V> kv = detail::replace(back_, [](detail::Handle<K, V> e) {
      detail::Handle<K, V> h = next_back_kv_unchecked_dealloc(e);
      return std::pair{detail::next_back_leaf_edge(h), h};
    });
    return take(kv);
  }

 private:
  static Item take(detail::Handle<K, V> kv) {
    K* k = &kv.key();
    V* v = &kv.val();
    Item item{std::move(*k), std::move(*v)};
    k->~K();
    v->~V();
    return item;
  }
  // The pair right of a leaf edge; nodes left behind while ascending are freed.
  static detail::Handle<K, V> next_kv_unchecked_dealloc(detail::Handle<K, V> edge) {
    while (edge.idx >= edge.node.len()) {
      detail::NodeRef<K, V> n = edge.node;
      if (!n.parent()) TAVO_UNREACHABLE();
      edge = {n.parent_ref(), n.node->parent_idx};
      detail::free_node(n.node, n.height);
    }
    return edge;
  }
  static detail::Handle<K, V> next_back_kv_unchecked_dealloc(detail::Handle<K, V> edge) {
    while (edge.idx == 0) {
      detail::NodeRef<K, V> n = edge.node;
      if (!n.parent()) TAVO_UNREACHABLE();
      edge = {n.parent_ref(), n.node->parent_idx};
      detail::free_node(n.node, n.height);
    }
    return {edge.node, edge.idx - 1};
  }
  // Drops what is left, then frees the nodes from the front position up to the root. Pairs with
  // nothing to drop are passed a leaf at a time; nodes are freed in the same order either way.
  void finish() {
    if constexpr (std::is_trivially_destructible_v<K> && std::is_trivially_destructible_v<V>) {
      while (length_ > 0) {
        usize rest = front_.node.len() - front_.idx;
        if (rest >= length_) {
          front_.idx += length_;
          length_ = 0;
          break;
        }
        front_.idx += rest;
        length_ -= rest;
        next();
      }
    }
    while (length_ > 0) next();
    if (!live_) return;
    live_ = false;
    detail::NodeRef<K, V> n = front_.node;
    for (;;) {
      Internal* p = n.parent();
      usize h = n.height;
      detail::free_node(n.node, h);
      if (!p) break;
      n = {reinterpret_cast<detail::LeafNode<K, V>*>(p), h + 1};
    }
  }
  using Internal = detail::InternalNode<K, V>;
  detail::Handle<K, V> front_{};
  detail::Handle<K, V> back_{};
  usize length_ = 0;
  bool live_ = false;
};

/// The entry of a present key (defined below).
template <class K, class V>
class OccupiedEntry;
/// The entry of an absent key (defined below).
template <class K, class V>
class VacantEntry;

} // namespace btree

/// The ordered map from K to V (see this file's overview for ordering, invalidation and panics).
/// Copying copies every pair; a moved-from map is empty. Debug shows `{k: v, ...}` in key order;
/// two maps are equal when their pairs are, in order.
template <class K, class V>
class BTreeMap {
  using NodeRef = btree::detail::NodeRef<K, V>;
  using Handle = btree::detail::Handle<K, V>;

 public:
  /// The iterator of iter() and begin(): pairs in key order.
  using Iter = btree::RangeIter<K, V, false>;
  /// The iterator of iter_mut(): pairs with mutable values.
  using IterMut = btree::RangeIter<K, V, true>;
  /// The iterator of range().
  using Range = Iter;
  /// The iterator of a mutable range.
  using RangeMut = IterMut;
  /// The iterator of keys().
  using Keys = btree::Projected<Iter, btree::ProjKey>;
  /// The iterator of values().
  using Values = btree::Projected<Iter, btree::ProjVal>;
  /// The iterator of values_mut().
  using ValuesMut = btree::Projected<IterMut, btree::ProjVal>;
  /// The iterator of into_iter().
  using IntoIter = btree::IntoIter<K, V>;
  /// The entry of a key that is present.
  using OccupiedEntry = btree::OccupiedEntry<K, V>;
  /// The entry of a key that is absent.
  using VacantEntry = btree::VacantEntry<K, V>;
  /// The place of one key in the map, present or absent (entry()).
  class Entry;
  /// The map holds no pointer into itself, so its bytes may be moved.
  using tavo_trivially_relocatable = void;

  /// An empty map; it allocates nothing until the first insertion.
  BTreeMap() noexcept = default;
  /// The listed pairs, copied (a later pair's value replaces an earlier one's of the same key).
  BTreeMap(std::initializer_list<std::pair<K, V>> items) requires std::copy_constructible<K> &&
      std::copy_constructible<V> {
    for (const auto& [k, v] : items) insert(k, v);
  }
  /// Takes o's tree; o is left empty.
  BTreeMap(BTreeMap&& o) noexcept : root_(o.root_), length_(o.length_) {
    o.root_ = std::nullopt;
    o.length_ = 0;
  }
  /// Destroys this map's pairs and takes o's tree; o is left empty.
  BTreeMap& operator=(BTreeMap&& o) {
    if (this != &o) {
      clear();
      root_ = o.root_;
      length_ = o.length_;
      o.root_ = std::nullopt;
      o.length_ = 0;
    }
    return *this;
  }
  /// A copy of every pair.
  BTreeMap(const BTreeMap& o) requires std::copy_constructible<K> && std::copy_constructible<V> {
    for (auto [k, v] : o.iter()) append_last(K(k), V(v));
  }
  /// Replaces the pairs with a copy of o's.
  BTreeMap&
  operator=(const BTreeMap& o) requires std::copy_constructible<K> && std::copy_constructible<V> {
    if (this != &o) *this = BTreeMap(o);
    return *this;
  }
  /// A copy, as the copy constructor.
  BTreeMap clone() const { return BTreeMap(*this); }
  /// Destroys the pairs and frees the nodes.
  ~BTreeMap() { clear(); }

  /// The number of pairs.
  usize len() const noexcept { return length_; }
  /// Whether it has no pairs.
  bool is_empty() const noexcept { return length_ == 0; }
  /// The number of pairs, as len().
  usize size() const noexcept { return length_; }
  /// Whether it has no pairs, as is_empty().
  bool empty() const noexcept { return length_ == 0; }
  /// Removes (and destroys) every pair, freeing the nodes.
  void clear() { (void)IntoIter(std::exchange(root_, std::nullopt), std::exchange(length_, 0)); }

  // ---- lookup ----
  /// The value of `key`, or null. Any probe type comparable with K may be asked for.
  template <class Q = K>
  const V* get(const Q& key) const {
    Handle h;
    if (!root_ || !btree::detail::lookup_tree(*root_, key, h)) return nullptr;
    return &h.val();
  }
  /// The value of `key` to change, or null.
  template <class Q = K>
  V* get_mut(const Q& key) {
    Handle h;
    if (!root_ || !btree::detail::lookup_tree(*root_, key, h)) return nullptr;
    return &h.val();
  }
  /// The stored key and the value of `key`, or nullopt.
  template <class Q = K>
  std::optional<std::pair<const K&, const V&>> get_key_value(const Q& key) const {
    Handle h;
    if (!root_ || !btree::detail::lookup_tree(*root_, key, h)) return std::nullopt;
    return std::pair<const K&, const V&>{h.key(), h.val()};
  }
  /// Whether `key` is in the map.
  template <class Q = K>
  bool contains_key(const Q& key) const {
    return get(key) != nullptr;
  }
  /// The pair with the least key, or nullopt when empty.
  std::optional<std::pair<const K&, const V&>> first_key_value() const {
    if (length_ == 0) return std::nullopt;
    Handle h = btree::detail::first_leaf_edge(*root_);
    return std::pair<const K&, const V&>{h.key(), h.val()};
  }
  /// The pair with the greatest key, or nullopt when empty.
  std::optional<std::pair<const K&, const V&>> last_key_value() const {
    if (length_ == 0) return std::nullopt;
    Handle h = btree::detail::last_leaf_edge(*root_);
    h.idx -= 1;
    return std::pair<const K&, const V&>{h.key(), h.val()};
  }

  // ---- insertion and removal ----
  /// Inserts `key` with `value`; when the key was present, replaces its value and returns the old
  /// one (the stored key is kept).
  std::optional<V> insert(K key, V value) {
    if (root_) {
      Handle h;
      if (btree::detail::search_tree(*root_, key, h))
        return std::exchange(h.val(), std::move(value));
      insert_at(h, std::move(key), std::move(value));
    } else {
      insert_at(std::nullopt, std::move(key), std::move(value));
    }
    return std::nullopt;
  }
  /// Removes `key`'s pair and returns its value, or nullopt when it was not there.
  template <class Q = K>
  std::optional<V> remove(const Q& key) {
    auto e = remove_entry(key);
    if (!e) return std::nullopt;
    return std::move(e->second);
  }
  /// Removes `key`'s pair and returns it, or nullopt.
  template <class Q = K>
  std::optional<std::pair<K, V>> remove_entry(const Q& key) {
    Handle h;
    if (!root_ || !btree::detail::search_tree(*root_, key, h)) return std::nullopt;
    return remove_at(h);
  }
  /// Removes and returns the pair with the least key, or nullopt when empty.
  std::optional<std::pair<K, V>> pop_first() {
    if (length_ == 0) return std::nullopt;
    return remove_at(btree::detail::first_leaf_edge(*root_));
  }
  /// Removes and returns the pair with the greatest key, or nullopt when empty.
  std::optional<std::pair<K, V>> pop_last() {
    if (length_ == 0) return std::nullopt;
    Handle h = btree::detail::last_leaf_edge(*root_);
    h.idx -= 1;
    return remove_at(h);
  }
  /// Keeps the pairs for which `pred(key, value)` holds (the value may be changed), in order.
  template <class F>
  void retain(F pred) {
    BTreeMap kept;
    for (auto [k, v] : std::move(*this).into_iter())
      if (pred(static_cast<const K&>(k), v)) kept.append_last(std::move(k), std::move(v));
    *this = std::move(kept);
  }

  /// The entry of `key`: its pair when present, else the place to insert it. It borrows the map.
  Entry entry(K key);

  // ---- iteration ----
  /// The pairs in key order.
  Iter iter() const { return full_range<false>(); }
  /// The pairs in key order, values mutable.
  IterMut iter_mut() { return full_range<true>(); }
  /// The keys in order.
  Keys keys() const { return Keys(iter()); }
  /// The values in key order.
  Values values() const { return Values(iter()); }
  /// The values in key order, mutable.
  ValuesMut values_mut() { return ValuesMut(iter_mut()); }
  /// Consumes the map: its pairs, moved out in key order; the map is left empty.
  IntoIter into_iter() && {
    IntoIter it(std::exchange(root_, std::nullopt), std::exchange(length_, 0));
    return it;
  }
  /// @{
  /// Range-for over the pairs in key order, as iter().
  typename Iter::CopyIterator begin() const {
    const Iter it = iter();
    return it.begin();
  }
  iter::End end() const noexcept { return {}; }
  /// @}

  /// The pairs with keys between two bounds. Panics with
  /// "range start is greater than range end in BTreeMap" when lo is above hi, and with
  /// "range start and end are equal and excluded in BTreeMap" when both are the same excluded key.
  template <class Q>
  Range range(btree::Bound<Q> lo, btree::Bound<Q> hi) const;

  // ---- debugging ----
  /// Checks every node invariant (lengths, parent links, equal leaf depth, rising keys); panics
  /// with what is broken. For tests and debugging.
  void check_invariants() const;

  /// Debug. It shows `{k: v, ...}` in key order.
  friend fmt::Result fmt_debug(const BTreeMap& m, fmt::Formatter& f) {
    return f.debug_map().entries(m.iter()).finish();
  }
  /// Whether both hold equal pairs in the same order.
  friend bool operator==(const BTreeMap& a, const BTreeMap& b) requires
      std::equality_comparable<K> && std::equality_comparable<V> {
    if (a.len() != b.len()) return false;
    auto x = a.iter(), y = b.iter();
    while (auto p = x.next()) {
      auto q = y.next();
      if (!(p->first == q->first) || !(p->second == q->second)) return false;
    }
    return true;
  }

 private:
  friend struct btree::detail::Access;
  friend class btree::OccupiedEntry<K, V>;
  friend class btree::VacantEntry<K, V>;

  template <bool Mut>
  btree::RangeIter<K, V, Mut> full_range() const {
    if (!root_) return {};
    // Both ends descend together; they reach the leaves at the same depth.
    NodeRef lo = *root_, hi = *root_;
    for (;;) {
      if ((lo.height == 0) != (hi.height == 0)) TAVO_UNREACHABLE("BTreeMap has different depths");
      if (lo.height == 0) break;
      lo = lo.child(0);
      hi = hi.child(hi.len());
    }
    return {Handle{lo, 0}, Handle{hi, hi.len()}, length_};
  }

  // Inserts at a leaf edge (none: the map has no root yet); returns the value's slot.
  V* insert_at(std::optional<Handle> edge, K&& key, V&& value) {
    if (!edge) {
      root_ = NodeRef{btree::detail::new_node<K, V>(false), 0};
      edge = Handle{*root_, 0};
    }
    btree::detail::InsertResult<K, V> r;
    btree::detail::insert_recursing(*edge, std::move(key), std::move(value), r);
    if (r.split) {
      // The root split: a new root above it takes the middle pair and the new right node.
      if (!root_) panicking::panic(panic_messages::OPTION_UNWRAP_NONE, TAVO_HERE());
      NodeRef old = *root_;
      NodeRef root{btree::detail::new_node<K, V>(true), old.height + 1};
      root.edges()[0] = old.node;
      old.node->parent = root.internal();
      old.node->parent_idx = 0;
      root_ = root;
      btree::detail::push_edge(root, btree::detail::take_slot(r.up.key()),
                               btree::detail::take_slot(r.up.val()), r.right);
    }
    ++length_;
    return r.val;
  }

  std::pair<K, V> remove_at(Handle kv) {
    btree::detail::Pair<K, V> out;
    bool emptied_root = false;
    btree::detail::remove_kv_tracking(kv, out, emptied_root);
    --length_;
    if (emptied_root) pop_internal_level();
    return {btree::detail::take_slot(out.key()), btree::detail::take_slot(out.val())};
  }

  void pop_internal_level() {
    NodeRef top = *root_;
    TAVO_ASSERT_TEXT(top.height > 0, "self.height > 0");
    NodeRef child = top.child(0);
    child.node->parent = nullptr;
    root_ = child;
    btree::detail::free_node(top.node, top.height);
  }

  // Appends a pair whose key is greater than every key present.
  void append_last(K&& key, V&& value) {
    if (!root_) {
      insert_at(std::nullopt, std::move(key), std::move(value));
      return;
    }
    insert_at(btree::detail::last_leaf_edge(*root_), std::move(key), std::move(value));
  }

  std::optional<NodeRef> root_;
  usize length_ = 0;
};

// ---- entries ----
namespace btree {

/// The entry of a key that is present: its pair in the map, which it borrows.
template <class K, class V>
class OccupiedEntry {
 public:
  /// The stored key.
  const K& key() const { return h_.key(); }
  /// The value.
  V& get() const { return h_.val(); }
  /// The value, to keep changing after the entry is gone (valid until the map changes).
  V& into_mut() const { return h_.val(); }
  /// Replaces the value and returns the old one.
  V insert(V value) { return std::exchange(h_.val(), std::move(value)); }
  /// Removes the pair and returns it.
  std::pair<K, V> remove_entry() { return map_->remove_at(h_); }
  /// Removes the pair and returns its value.
  V remove() { return remove_entry().second; }

 private:
  friend class BTreeMap<K, V>;
  OccupiedEntry(BTreeMap<K, V>* m, detail::Handle<K, V> h) : map_(m), h_(h) {}
  BTreeMap<K, V>* map_;
  detail::Handle<K, V> h_;
};

/// The entry of a key that is absent: the key and where it goes.
template <class K, class V>
class VacantEntry {
 public:
  /// The key.
  const K& key() const { return key_; }
  /// Gives the key back without inserting.
  K into_key() && { return std::move(key_); }
  /// Inserts the value under the entry's key; returns it in place.
  V& insert(V value) {
    std::optional<detail::Handle<K, V>> edge;
    if (has_edge_) edge = edge_;
    return *map_->insert_at(edge, std::move(key_), std::move(value));
  }

 private:
  friend class BTreeMap<K, V>;
  VacantEntry(BTreeMap<K, V>* m, K key, detail::Handle<K, V> edge, bool has_edge)
      : map_(m), key_(std::move(key)), edge_(edge), has_edge_(has_edge) {}
  BTreeMap<K, V>* map_;
  K key_;
  detail::Handle<K, V> edge_;
  bool has_edge_;
};

} // namespace btree

/// The place of one key: an OccupiedEntry or a VacantEntry.
template <class K, class V>
class BTreeMap<K, V>::Entry {
 public:
  /// Whether the key is present.
  bool is_occupied() const noexcept { return occupied_.has_value(); }
  /// The present key's entry, or null.
  OccupiedEntry* occupied() noexcept { return occupied_ ? &*occupied_ : nullptr; }
  /// The absent key's entry, or null.
  VacantEntry* vacant() noexcept { return vacant_ ? &*vacant_ : nullptr; }
  /// The key.
  const K& key() const { return occupied_ ? occupied_->key() : vacant_->key(); }

  /// The value, inserting `value` first when the key is absent.
  V& or_insert(V value) {
    if (occupied_) return occupied_->into_mut();
    return vacant_->insert(std::move(value));
  }
  template <class F>
  /// The value, inserting `f()` first when the key is absent.
  V& or_insert_with(F f) {
    if (occupied_) return occupied_->into_mut();
    return vacant_->insert(f());
  }
  template <class F>
  /// The value, inserting `f(key)` first when the key is absent.
  V& or_insert_with_key(F f) {
    if (occupied_) return occupied_->into_mut();
    return vacant_->insert(f(vacant_->key()));
  }
  /// The value, inserting V() first when the key is absent.
  V& or_default() requires std::default_initializable<V> {
    return or_insert_with([] { return V(); });
  }
  template <class F>
  /// Calls `f(value)` when the key is present; then the entry, for or_insert and the like.
  Entry&& and_modify(F f) && {
    if (occupied_) f(occupied_->get());
    return std::move(*this);
  }

 private:
  friend class BTreeMap<K, V>;
  std::optional<OccupiedEntry> occupied_;
  std::optional<VacantEntry> vacant_;
};

template <class K, class V>
typename BTreeMap<K, V>::Entry BTreeMap<K, V>::entry(K key) {
  Entry e;
  if (!root_) {
    e.vacant_.emplace(VacantEntry(this, std::move(key), Handle{}, false));
    return e;
  }
  Handle h;
  if (btree::detail::search_tree(*root_, key, h))
    e.occupied_.emplace(OccupiedEntry(this, h));
  else
    e.vacant_.emplace(VacantEntry(this, std::move(key), h, true));
  return e;
}

// ---- range queries ----
namespace btree::detail {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
range_start_greater_than_end(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void range_equal_excluded(const Location& loc);

// The leaf edge before the first key that lies above the bound (lower bounds) or after the
// last key below it (upper bounds).
template <class K, class V, class Q>
Handle<K, V> bound_edge(NodeRef<K, V> node, const Bound<Q>& b, bool lower) {
  for (;;) {
    usize i = 0, n = node.len();
    if (b.kind == Bound<Q>::Kind::Unbounded) {
      i = lower ? 0 : n;
    } else {
      for (; i < n; ++i) {
        int c = compare_keys(*b.key, node.keys()[i]);
        // Included lower / excluded upper: stop at the first key >= bound.
        // Excluded lower / included upper: stop at the first key > bound.
        bool stop_at_equal = (b.kind == Bound<Q>::Kind::Included) == lower;
        if (c < 0 || (c == 0 && stop_at_equal)) break;
      }
    }
    if (node.height == 0) return {node, i};
    node = node.child(i);
  }
}

// Pairs strictly between two leaf edges, counted by walking (the tree keeps no subtree sizes).
template <class K, class V>
usize count_between(Handle<K, V> a, Handle<K, V> b) {
  usize n = 0;
  Handle<K, V> kv;
  while (!(a == b) && next_kv(a, kv)) {
    ++n;
    a = next_leaf_edge(kv);
  }
  return n;
}
} // namespace btree::detail

template <class K, class V>
template <class Q>
typename BTreeMap<K, V>::Range BTreeMap<K, V>::range(btree::Bound<Q> lo, btree::Bound<Q> hi) const {
  using Kind = typename btree::Bound<Q>::Kind;
  if (lo.kind != Kind::Unbounded && hi.kind != Kind::Unbounded) {
    int c = btree::detail::compare_keys(*lo.key, *hi.key);
    if (c > 0) btree::detail::range_start_greater_than_end(TAVO_HERE());
    if (c == 0 && lo.kind == Kind::Excluded && hi.kind == Kind::Excluded)
      btree::detail::range_equal_excluded(TAVO_HERE());
  }
  if (!root_) return {};
  Handle a = btree::detail::bound_edge(*root_, lo, true);
  Handle b = btree::detail::bound_edge(*root_, hi, false);
  usize n = btree::detail::count_between(a, b);
  if (n == 0) return {};
  return {a, b, n};
}

// ---- invariants ----
template <class K, class V>
void BTreeMap<K, V>::check_invariants() const {
  if (!root_) {
    TAVO_ASSERT(length_ == 0);
    return;
  }
  TAVO_ASSERT(root_->node->parent == nullptr);
  usize count = 0;
  const K* prev = nullptr;
  // Depth-first, in key order: lengths, parent links, equal leaf depth and strictly rising keys.
  auto walk = [&](auto& self, NodeRef n, bool is_root) -> void {
    usize len = n.len();
    TAVO_ASSERT(len <= btree::detail::CAPACITY, "node holds {} pairs", len);
    if (!is_root) TAVO_ASSERT(len >= btree::detail::MIN_LEN, "non-root node holds {} pairs", len);
    for (usize i = 0; i <= len; ++i) {
      if (n.height > 0) {
        NodeRef c = n.child(i);
        TAVO_ASSERT(c.node->parent == n.internal(), "child {} has a wrong parent", i);
        TAVO_ASSERT(c.node->parent_idx == i, "child {} has parent index {}", i, c.node->parent_idx);
        self(self, c, false);
      }
      if (i < len) {
        const K& k = n.keys()[i];
        if (prev) TAVO_ASSERT(btree::detail::compare_keys(*prev, k) < 0, "keys out of order");
        prev = &k;
        ++count;
      }
    }
  };
  walk(walk, *root_, true);
  TAVO_ASSERT(count == length_, "{} pairs in the nodes, length {}", count, length_);
}

} // namespace tavo::collections

namespace tavo::inline TAVO_ABI {
/// BTreeMap and its Bound are also tavo::BTreeMap and tavo::Bound.
using collections::BTreeMap;
using collections::btree::Bound;
} // namespace tavo
