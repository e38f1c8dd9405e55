// layer: alloc
// The nodes of the ordered map: a leaf holds up to CAPACITY key-value pairs; an internal node is
// a leaf followed by CAPACITY + 1 child pointers, each child pointing back at its parent and slot.
// Every leaf is at the same depth. This file holds the node layout and the operations on nodes
// and positions that insertion, removal and iteration are built from; keys and values live in
// uninitialised slots whose first `len` are alive.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::collections::btree::detail {

inline constexpr usize B = 6;
inline constexpr usize CAPACITY = 2 * B - 1;
inline constexpr usize MIN_LEN = B - 1;
inline constexpr usize KV_IDX_CENTER = B - 1;
inline constexpr usize EDGE_IDX_LEFT_OF_CENTER = B - 1;
inline constexpr usize EDGE_IDX_RIGHT_OF_CENTER = B;
// How many leaves ahead an ordered walk asks for (see prefetch_leaf).
inline constexpr usize PREFETCH_LEAVES = 2;

template <class K, class V>
struct InternalNode;

template <class K, class V>
struct LeafNode {
  InternalNode<K, V>* parent;
  alignas(K) unsigned char key_slots[CAPACITY * sizeof(K)];
  alignas(V) unsigned char val_slots[CAPACITY * sizeof(V)];
  std::uint16_t parent_idx;
  std::uint16_t len;

  K* keys() noexcept { return std::launder(reinterpret_cast<K*>(key_slots)); }
  V* vals() noexcept { return std::launder(reinterpret_cast<V*>(val_slots)); }
};

template <class K, class V>
struct InternalNode {
  LeafNode<K, V> data;
  LeafNode<K, V>* edges[CAPACITY + 1];
};

// Moves n live objects from src to dst (possibly overlapping), leaving src's slots dead.
template <class T>
void relocate_slots(T* dst, T* src, usize n) noexcept {
  if (n == 0 || dst == src) return;
  if constexpr (std::is_trivially_copyable_v<T>) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T may be a pointer; its size is meant
    std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
  } else if (dst < src) {
    for (usize i = 0; i < n; ++i) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  } else {
    for (usize i = n; i-- > 0;) {
      ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
      src[i].~T();
    }
  }
}

template <class T>
T take_slot(T* slot) noexcept {
  T v(std::move(*slot));
  slot->~T();
  return v;
}

// A node and its height (0 for a leaf).
template <class K, class V>
struct NodeRef {
  using Leaf = LeafNode<K, V>;
  using Internal = InternalNode<K, V>;
  Leaf* node;
  usize height;

  usize len() const noexcept { return node->len; }
  K* keys() const noexcept { return node->keys(); }
  V* vals() const noexcept { return node->vals(); }
  Internal* internal() const noexcept { return reinterpret_cast<Internal*>(node); }
  Leaf** edges() const noexcept { return internal()->edges; }
  NodeRef child(usize i) const noexcept { return {edges()[i], height - 1}; }
  Internal* parent() const noexcept { return node->parent; }
  NodeRef parent_ref() const noexcept {
    return {reinterpret_cast<Leaf*>(node->parent), height + 1};
  }
  // Points the children [from, to] back at this node and their slots.
  void correct_children(usize from, usize to) const noexcept {
    for (usize i = from; i <= to; ++i) {
      edges()[i]->parent = internal();
      edges()[i]->parent_idx = std::uint16_t(i);
    }
  }
};

// ---- allocation ----
template <class K, class V>
LeafNode<K, V>* new_node(bool internal) {
  alloc::Layout l =
      internal ? alloc::Layout::of<InternalNode<K, V>>() : alloc::Layout::of<LeafNode<K, V>>();
  void* p = alloc::Global::alloc(l);
  if (!p) alloc::handle_alloc_error(l);
  auto* leaf = static_cast<LeafNode<K, V>*>(p);
  leaf->parent = nullptr;
  leaf->parent_idx = 0;
  leaf->len = 0;
  return leaf;
}

template <class K, class V>
void free_node(LeafNode<K, V>* n, usize height) noexcept {
  alloc::Layout l =
      height > 0 ? alloc::Layout::of<InternalNode<K, V>>() : alloc::Layout::of<LeafNode<K, V>>();
  alloc::Global::dealloc(n, l);
}

// ---- positions ----
// A position: an edge (idx <= len, between pairs) or a pair (idx < len) of a node.
template <class K, class V>
struct Handle {
  NodeRef<K, V> node;
  usize idx;
  K& key() const noexcept { return node.keys()[idx]; }
  V& val() const noexcept { return node.vals()[idx]; }
  friend bool operator==(const Handle& a, const Handle& b) noexcept {
    return a.node.node == b.node.node && a.idx == b.idx;
  }
};

template <class K, class V>
Handle<K, V> first_leaf_edge(NodeRef<K, V> n) noexcept {
  while (n.height > 0) n = n.child(0);
  return {n, 0};
}
template <class K, class V>
Handle<K, V> last_leaf_edge(NodeRef<K, V> n) noexcept {
  while (n.height > 0) n = n.child(n.len());
  return {n, n.len()};
}

// The pair right of an edge, ascending while the edge is its node's last; false at the end.
template <class K, class V>
bool next_kv(Handle<K, V> edge, Handle<K, V>& kv) noexcept {
  while (edge.idx >= edge.node.len()) {
    if (!edge.node.parent()) return false;
    edge = {edge.node.parent_ref(), edge.node.node->parent_idx};
  }
  kv = edge;
  return true;
}
template <class K, class V>
bool next_back_kv(Handle<K, V> edge, Handle<K, V>& kv) noexcept {
  while (edge.idx == 0) {
    if (!edge.node.parent()) return false;
    edge = {edge.node.parent_ref(), edge.node.node->parent_idx};
  }
  kv = {edge.node, edge.idx - 1};
  return true;
}
// The leaf edge just after (or before) a pair.
template <class K, class V>
Handle<K, V> next_leaf_edge(Handle<K, V> kv) noexcept {
  if (kv.node.height == 0) return {kv.node, kv.idx + 1};
  return first_leaf_edge(kv.node.child(kv.idx + 1));
}
template <class K, class V>
Handle<K, V> next_back_leaf_edge(Handle<K, V> kv) noexcept {
  if (kv.node.height == 0) return kv;
  return last_leaf_edge(kv.node.child(kv.idx));
}

// Asks for child `at` of `parent` (height 1), or its last child past the end, to be fetched: an
// ordered walk reaches leaves in an order the processor cannot foresee, so each leaf would
// otherwise cost a full trip to memory. (Clamped rather than skipped: g++ drops prefetches under
// a branch.)
template <class K, class V>
void prefetch_leaf(InternalNode<K, V>* parent, usize at) noexcept {
  usize len = parent->data.len;
  const char* p = reinterpret_cast<const char*>(parent->edges[at < len ? at : len]);
  constexpr usize size = sizeof(LeafNode<K, V>) < 256 ? sizeof(LeafNode<K, V>) : 256;
  for (usize off = 0; off < size; off += 64) __builtin_prefetch(p + off);
  __builtin_prefetch(p + size - 1);
}

// The pair after a leaf edge that ends its leaf, and the first leaf edge after that pair; false at
// the end. Most such steps climb one level and come down into the next leaf of the same parent:
// that case is inline, the rest out of line. Both ask for the leaves PREFETCH_LEAVES ahead.
template <class K, class V>
[[gnu::noinline]] bool next_kv_and_edge_far(Handle<K, V> edge, Handle<K, V>& kv,
                                            Handle<K, V>& next) noexcept {
  if (!next_kv(edge, kv)) return false;
  next = next_leaf_edge(kv);
  if (InternalNode<K, V>* p = next.node.parent())
    for (usize a = 1; a <= PREFETCH_LEAVES; ++a) prefetch_leaf(p, a);
  return true;
}
template <class K, class V>
bool next_kv_and_edge(Handle<K, V> edge, Handle<K, V>& kv, Handle<K, V>& next) noexcept {
  InternalNode<K, V>* p = edge.node.parent();
  if (p && edge.node.height == 0) {
    usize pi = edge.node.node->parent_idx;
    if (pi < p->data.len) {
      kv = {{&p->data, 1}, pi};
      next = {{p->edges[pi + 1], 0}, 0};
      prefetch_leaf(p, pi + 1 + PREFETCH_LEAVES);
      return true;
    }
  }
  return next_kv_and_edge_far(edge, kv, next);
}
// The mirror: the pair before a leaf edge that starts its leaf, and the last leaf edge before it.
template <class K, class V>
[[gnu::noinline]] bool next_back_kv_and_edge_far(Handle<K, V> edge, Handle<K, V>& kv,
                                                 Handle<K, V>& next) noexcept {
  if (!next_back_kv(edge, kv)) return false;
  next = next_back_leaf_edge(kv);
  if (InternalNode<K, V>* p = next.node.parent()) {
    usize last = p->data.len;
    for (usize a = 1; a <= PREFETCH_LEAVES && a <= last; ++a) prefetch_leaf(p, last - a);
  }
  return true;
}
template <class K, class V>
bool next_back_kv_and_edge(Handle<K, V> edge, Handle<K, V>& kv, Handle<K, V>& next) noexcept {
  InternalNode<K, V>* p = edge.node.parent();
  if (p && edge.node.height == 0) {
    usize pi = edge.node.node->parent_idx;
    if (pi > 0) {
      kv = {{&p->data, 1}, pi - 1};
      LeafNode<K, V>* leaf = p->edges[pi - 1];
      next = {{leaf, 0}, leaf->len};
      if (pi - 1 >= PREFETCH_LEAVES) prefetch_leaf(p, pi - 1 - PREFETCH_LEAVES);
      return true;
    }
  }
  return next_back_kv_and_edge_far(edge, kv, next);
}

// Moving a position in place: nothing between taking it out and putting the next one back may
// unwind, or the position would be left half-updated; an unwind there stops the process at once.
struct AbortOnUnwind {
  bool armed = true;
  ~AbortOnUnwind() {
    if (armed) __builtin_trap();
  }
};
template <class T, class F>
[[gnu::always_inline]] inline auto replace(T& slot, F&& f) {
  AbortOnUnwind guard;
  auto [next, result] = f(T(slot));
  slot = next;
  guard.armed = false;
  return result;
}

// ---- search ----
// Three-way comparison of a probe with a key: `<=>` where it exists, else two `<` tests.
template <class Q, class K>
int compare_keys(const Q& q, const K& k) {
  if constexpr (std::is_integral_v<Q> && std::is_integral_v<K>) {
    return std::cmp_less(q, k) ? -1 : std::cmp_less(k, q) ? 1 : 0;
  } else if constexpr (std::three_way_comparable_with<Q, K>) {
    auto c = q <=> k;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    if (q < k) return -1;
    if (k < q) return 1;
    return 0;
  }
}

// Nodes with 8-byte integer keys are searched by per-processor code
// (src/alloc/collections/btree_search.cpp), which reads them through these offsets.
struct WordLayout {
  std::uint32_t len;   // of the node's length
  std::uint32_t edges; // of an internal node's child pointers
  std::uint64_t flip;  // the top bit for unsigned keys, which then order as signed words; else 0
};
inline constexpr usize WORD_KEYS_OFFSET = 8;
template <class K, class V>
constexpr WordLayout word_layout() noexcept {
  using Leaf = LeafNode<K, V>;
  using Internal = InternalNode<K, V>;
  static_assert(offsetof(Leaf, key_slots) == WORD_KEYS_OFFSET);
  return {std::uint32_t(offsetof(Leaf, len)), std::uint32_t(offsetof(Internal, edges)),
          std::is_signed_v<K> ? 0 : std::uint64_t(1) << 63};
}
template <class K, class Q>
inline constexpr bool WORD_KEYS =
    std::is_integral_v<K> && !std::is_same_v<K, bool> && sizeof(K) == 8 && std::is_same_v<K, Q>;
// Where a search ended: a pair (found) or the leaf edge where the key would go.
struct WordSearch {
  const unsigned char* node;
  usize height;
  usize idx;
  bool found;
};
TAVO_API WordSearch search_words(const void* node, usize height, std::uint64_t key,
                                 WordLayout layout) noexcept;

// Found: `h` is the pair. Not found: `h` is the leaf edge where the key would go.
template <class K, class V, class Q>
bool search_tree(NodeRef<K, V> node, const Q& key, Handle<K, V>& h) {
  for (;;) {
    usize n = node.len(), i = 0;
    K* keys = node.keys();
    if constexpr (std::is_integral_v<K> && std::is_integral_v<Q>) {
      // The child pointers lie two cache lines past the keys: fetch them while comparing.
      if (node.height > 0) {
        __builtin_prefetch(node.edges());
        __builtin_prefetch(node.edges() + CAPACITY);
      }
      // The same position as the scan below, counted without branches: the keys are sorted.
      for (usize j = 0; j < n; ++j) i += std::cmp_less(keys[j], key);
      if (i < n && std::cmp_equal(keys[i], key)) {
        h = {node, i};
        return true;
      }
      if (node.height == 0) {
        h = {node, i};
        return false;
      }
      node = node.child(i);
      continue;
    }
    for (; i < n; ++i) {
      int c = compare_keys(key, keys[i]);
      if (c == 0) {
        h = {node, i};
        return true;
      }
      if (c < 0) break;
    }
    if (node.height == 0) {
      h = {node, i};
      return false;
    }
    node = node.child(i);
  }
}

// search_tree for lookups that change nothing (get, contains_key): nodes with 8-byte integer
// keys go to the per-processor search once the tree is tall. Its shorter chain from a node's keys
// to the child pointer pays where each level is a cache miss; a short tree sits in cache, and
// there the out-of-line call measured slower than the inline scan (twice as slow at 10^3 keys),
// which lets the lookups that follow overlap. Insertion and removal keep the inline scan: measured
// with their stores between searches, the out-of-line wide search is the slower one there.
inline constexpr usize WORD_SEARCH_MIN_HEIGHT = 4;
template <class K, class V, class Q>
bool lookup_tree(NodeRef<K, V> node, const Q& key, Handle<K, V>& h) {
  if constexpr (WORD_KEYS<K, Q>) {
    if (node.height < WORD_SEARCH_MIN_HEIGHT) return search_tree(node, key, h);
    WordSearch r = search_words(node.node, node.height, std::uint64_t(key), word_layout<K, V>());
    h = {{reinterpret_cast<LeafNode<K, V>*>(const_cast<unsigned char*>(r.node)), r.height}, r.idx};
    return r.found;
  } else {
    return search_tree(node, key, h);
  }
}

// ---- insertion ----
// Where a full node splits for an insertion at edge_idx: the pair that moves up, and the half
// (right or not) and index the new pair goes to.
struct SplitPoint {
  usize middle;
  bool right;
  usize insert_idx;
};
constexpr SplitPoint splitpoint(usize edge_idx) noexcept {
  if (edge_idx < EDGE_IDX_LEFT_OF_CENTER) return {KV_IDX_CENTER - 1, false, edge_idx};
  if (edge_idx == EDGE_IDX_LEFT_OF_CENTER) return {KV_IDX_CENTER, false, edge_idx};
  if (edge_idx == EDGE_IDX_RIGHT_OF_CENTER) return {KV_IDX_CENTER, true, 0};
  return {KV_IDX_CENTER + 1, true, edge_idx - (KV_IDX_CENTER + 1 + 1)};
}

// Inserts a pair at idx of a node with room; returns the value's slot.
template <class K, class V>
V* insert_fit_kv(NodeRef<K, V> n, usize idx, std::type_identity_t<K>&& k,
                 std::type_identity_t<V>&& v) noexcept {
  usize len = n.len();
  relocate_slots(n.keys() + idx + 1, n.keys() + idx, len - idx);
  relocate_slots(n.vals() + idx + 1, n.vals() + idx, len - idx);
  ::new (static_cast<void*>(n.keys() + idx)) K(std::move(k));
  V* slot = ::new (static_cast<void*>(n.vals() + idx)) V(std::move(v));
  n.node->len = std::uint16_t(len + 1);
  return slot;
}

// Inserts a pair at idx and the edge right of it, in an internal node with room.
template <class K, class V>
void insert_fit_edge(NodeRef<K, V> n, usize idx, std::type_identity_t<K>&& k,
                     std::type_identity_t<V>&& v, LeafNode<K, V>* edge) noexcept {
  usize len = n.len();
  insert_fit_kv(n, idx, std::move(k), std::move(v));
  relocate_slots(n.edges() + idx + 2, n.edges() + idx + 1, len - idx);
  n.edges()[idx + 1] = edge;
  n.correct_children(idx + 1, len + 1);
}

// Splits a full node at `middle`: the pairs after it (and their edges) move to a new right node,
// the middle pair is returned through k, v.
template <class K, class V>
NodeRef<K, V> split_node(NodeRef<K, V> n, usize middle, K* k, V* v) {
  LeafNode<K, V>* right = new_node<K, V>(n.height > 0);
  NodeRef<K, V> r{right, n.height};
  usize len = n.len();
  usize moved = len - middle - 1;
  ::new (static_cast<void*>(k)) K(take_slot(n.keys() + middle));
  ::new (static_cast<void*>(v)) V(take_slot(n.vals() + middle));
  relocate_slots(r.keys(), n.keys() + middle + 1, moved);
  relocate_slots(r.vals(), n.vals() + middle + 1, moved);
  n.node->len = std::uint16_t(middle);
  right->len = std::uint16_t(moved);
  if (n.height > 0) {
    relocate_slots(r.edges(), n.edges() + middle + 1, moved + 1);
    r.correct_children(0, moved);
  }
  return r;
}

template <class K, class V>
struct Pair {
  alignas(K) unsigned char k[sizeof(K)];
  alignas(V) unsigned char v[sizeof(V)];
  K* key() noexcept { return std::launder(reinterpret_cast<K*>(k)); }
  V* val() noexcept { return std::launder(reinterpret_cast<V*>(v)); }
};

// The outcome of inserting at a leaf edge: the value's slot, and, if the root split, the pair
// that moved up and the new right node (whose height is the root's).
template <class K, class V>
struct InsertResult {
  V* val;
  bool split;
  Pair<K, V> up;
  NodeRef<K, V> right;
};

template <class K, class V>
void insert_recursing(Handle<K, V> edge, std::type_identity_t<K>&& key,
                      std::type_identity_t<V>&& value, InsertResult<K, V>& out) {
  out.split = false;
  NodeRef<K, V> n = edge.node;
  if (n.len() < CAPACITY) {
    out.val = insert_fit_kv(n, edge.idx, std::move(key), std::move(value));
    return;
  }
  SplitPoint sp = splitpoint(edge.idx);
  Pair<K, V> up;
  NodeRef<K, V> right = split_node(n, sp.middle, up.key(), up.val());
  out.val = insert_fit_kv(sp.right ? right : n, sp.insert_idx, std::move(key), std::move(value));
  for (;;) {
    if (!n.parent()) {
      out.split = true;
      ::new (static_cast<void*>(out.up.key())) K(take_slot(up.key()));
      ::new (static_cast<void*>(out.up.val())) V(take_slot(up.val()));
      out.right = right;
      return;
    }
    usize pidx = n.node->parent_idx;
    NodeRef<K, V> parent = n.parent_ref();
    if (parent.len() < CAPACITY) {
      insert_fit_edge(parent, pidx, take_slot(up.key()), take_slot(up.val()), right.node);
      return;
    }
    SplitPoint psp = splitpoint(pidx);
    Pair<K, V> pup;
    NodeRef<K, V> pright = split_node(parent, psp.middle, pup.key(), pup.val());
    insert_fit_edge(psp.right ? pright : parent, psp.insert_idx, take_slot(up.key()),
                    take_slot(up.val()), right.node);
    ::new (static_cast<void*>(up.key())) K(take_slot(pup.key()));
    ::new (static_cast<void*>(up.val())) V(take_slot(pup.val()));
    right = pright;
    n = parent;
  }
}

// Appends a pair and the edge right of it to an internal node (the growing root).
template <class K, class V>
void push_edge(NodeRef<K, V> n, std::type_identity_t<K>&& k, std::type_identity_t<V>&& v,
               NodeRef<K, V> edge) {
  TAVO_ASSERT_TEXT(edge.height == n.height - 1, "edge.height == self.height - 1");
  usize idx = n.len();
  TAVO_ASSERT_TEXT(idx < CAPACITY, "idx < CAPACITY");
  ::new (static_cast<void*>(n.keys() + idx)) K(std::move(k));
  ::new (static_cast<void*>(n.vals() + idx)) V(std::move(v));
  n.edges()[idx + 1] = edge.node;
  n.node->len = std::uint16_t(idx + 1);
  n.correct_children(idx + 1, idx + 1);
}

// Prepends a pair and the edge left of it (stealing from the left sibling).
template <class K, class V>
void push_front(NodeRef<K, V> n, std::type_identity_t<K>&& k, std::type_identity_t<V>&& v,
                LeafNode<K, V>* edge, usize edge_height) {
  usize len = n.len();
  TAVO_ASSERT_TEXT(n.len() < CAPACITY, "self.len() < CAPACITY");
  relocate_slots(n.keys() + 1, n.keys(), len);
  relocate_slots(n.vals() + 1, n.vals(), len);
  ::new (static_cast<void*>(n.keys())) K(std::move(k));
  ::new (static_cast<void*>(n.vals())) V(std::move(v));
  if (n.height > 0) {
    TAVO_ASSERT_TEXT(edge_height == n.height - 1, "edge.height == self.height - 1");
    relocate_slots(n.edges() + 1, n.edges(), len + 1);
    n.edges()[0] = edge;
    n.node->len = std::uint16_t(len + 1);
    n.correct_children(0, len + 1);
  } else {
    n.node->len = std::uint16_t(len + 1);
  }
}

// Appends a pair (and, for an internal node, the edge right of it).
template <class K, class V>
void push_back(NodeRef<K, V> n, std::type_identity_t<K>&& k, std::type_identity_t<V>&& v,
               LeafNode<K, V>* edge, usize edge_height) {
  usize idx = n.len();
  TAVO_ASSERT_TEXT(idx < CAPACITY, "idx < CAPACITY");
  ::new (static_cast<void*>(n.keys() + idx)) K(std::move(k));
  ::new (static_cast<void*>(n.vals() + idx)) V(std::move(v));
  n.node->len = std::uint16_t(idx + 1);
  if (n.height > 0) {
    TAVO_ASSERT_TEXT(edge_height == n.height - 1, "edge.height == self.height - 1");
    n.edges()[idx + 1] = edge;
    n.correct_children(idx + 1, idx + 1);
  }
}

// ---- removal ----
// Merges the children around parent pair i into the left one and frees the right one.
template <class K, class V>
void merge_children(NodeRef<K, V> parent, usize i) {
  NodeRef<K, V> left = parent.child(i);
  NodeRef<K, V> right = parent.child(i + 1);
  usize left_len = left.len(), right_len = right.len();
  TAVO_ASSERT_TEXT(left_len + right_len < CAPACITY, "left_len + right_len < CAPACITY");
  usize plen = parent.len();
  ::new (static_cast<void*>(left.keys() + left_len)) K(take_slot(parent.keys() + i));
  ::new (static_cast<void*>(left.vals() + left_len)) V(take_slot(parent.vals() + i));
  relocate_slots(parent.keys() + i, parent.keys() + i + 1, plen - i - 1);
  relocate_slots(parent.vals() + i, parent.vals() + i + 1, plen - i - 1);
  relocate_slots(left.keys() + left_len + 1, right.keys(), right_len);
  relocate_slots(left.vals() + left_len + 1, right.vals(), right_len);
  relocate_slots(parent.edges() + i + 1, parent.edges() + i + 2, plen - i - 1);
  parent.node->len = std::uint16_t(plen - 1);
  if (plen - 1 >= i + 1) parent.correct_children(i + 1, plen - 1);
  if (left.height > 0) {
    relocate_slots(left.edges() + left_len + 1, right.edges(), right_len + 1);
    left.node->len = std::uint16_t(left_len + 1 + right_len);
    left.correct_children(left_len + 1, left_len + 1 + right_len);
  } else {
    left.node->len = std::uint16_t(left_len + 1 + right_len);
  }
  free_node(right.node, right.height);
}

// Moves the left sibling's last pair up into parent pair i and the parent's pair down to the
// front of child i + 1.
template <class K, class V>
void steal_left(NodeRef<K, V> parent, usize i) {
  NodeRef<K, V> left = parent.child(i);
  NodeRef<K, V> right = parent.child(i + 1);
  usize ll = left.len() - 1;
  K k = take_slot(left.keys() + ll);
  V v = take_slot(left.vals() + ll);
  LeafNode<K, V>* edge = left.height > 0 ? left.edges()[ll + 1] : nullptr;
  left.node->len = std::uint16_t(ll);
  std::swap(k, parent.keys()[i]);
  std::swap(v, parent.vals()[i]);
  push_front(right, std::move(k), std::move(v), edge, left.height - (left.height > 0));
}

// Mirror: the right sibling's first pair goes up, the parent's pair to the end of child i.
template <class K, class V>
void steal_right(NodeRef<K, V> parent, usize i) {
  NodeRef<K, V> left = parent.child(i);
  NodeRef<K, V> right = parent.child(i + 1);
  usize rl = right.len();
  K k = take_slot(right.keys());
  V v = take_slot(right.vals());
  relocate_slots(right.keys(), right.keys() + 1, rl - 1);
  relocate_slots(right.vals(), right.vals() + 1, rl - 1);
  LeafNode<K, V>* edge = nullptr;
  if (right.height > 0) {
    edge = right.edges()[0];
    relocate_slots(right.edges(), right.edges() + 1, rl);
    right.node->len = std::uint16_t(rl - 1);
    right.correct_children(0, rl - 1);
  } else {
    right.node->len = std::uint16_t(rl - 1);
  }
  std::swap(k, parent.keys()[i]);
  std::swap(v, parent.vals()[i]);
  push_back(left, std::move(k), std::move(v), edge, right.height - (right.height > 0));
}

// Restores the minimum length upwards from an underfull node, tracking a leaf edge `pos` that
// the caller continues from. Returns true if the root was left without pairs (then the caller
// pops a level).
template <class K, class V>
[[gnu::noinline]] bool fix_underfull(NodeRef<K, V> node, Handle<K, V>& pos) {
  while (node.len() < MIN_LEN) {
    if (!node.parent()) return node.len() == 0 && node.height > 0;
    NodeRef<K, V> parent = node.parent_ref();
    usize pidx = node.node->parent_idx;
    // Prefer the left sibling: merging and stealing at the ends of its arrays moves less.
    bool has_left = pidx > 0;
    usize i = has_left ? pidx - 1 : 0;
    NodeRef<K, V> left = parent.child(i);
    NodeRef<K, V> right = parent.child(i + 1);
    if (left.len() + right.len() <= CAPACITY - 1) {
      if (has_left && node.height == 0 && pos.node.node == node.node)
        pos = {left, pos.idx + left.len() + 1};
      merge_children(parent, i);
      if (!parent.parent()) return parent.len() == 0;
      node = parent;
    } else {
      if (has_left) {
        steal_left(parent, i);
        if (node.height == 0 && pos.node.node == node.node) pos.idx += 1;
      } else {
        steal_right(parent, i);
      }
      return false;
    }
  }
  return false;
}

// Removes the pair at leaf handle `kv`, as remove_kv_tracking. Inline: most removals leave the
// leaf long enough and end here.
template <class K, class V>
Handle<K, V> remove_leaf_kv_tracking(Handle<K, V> kv, Pair<K, V>& out, bool& emptied_root) {
  NodeRef<K, V> leaf = kv.node;
  usize len = leaf.len();
  ::new (static_cast<void*>(out.key())) K(take_slot(leaf.keys() + kv.idx));
  ::new (static_cast<void*>(out.val())) V(take_slot(leaf.vals() + kv.idx));
  relocate_slots(leaf.keys() + kv.idx, leaf.keys() + kv.idx + 1, len - kv.idx - 1);
  relocate_slots(leaf.vals() + kv.idx, leaf.vals() + kv.idx + 1, len - kv.idx - 1);
  leaf.node->len = std::uint16_t(len - 1);
  Handle<K, V> pos{leaf, kv.idx};
  emptied_root = len - 1 < MIN_LEN && fix_underfull(leaf, pos);
  return pos;
}

template <class K, class V>
[[gnu::noinline]] Handle<K, V> remove_internal_kv_tracking(Handle<K, V> kv, Pair<K, V>& out,
                                                           bool& emptied_root);

// Removes the pair at `kv`; returns it through out and the leaf edge where iteration continues.
template <class K, class V>
Handle<K, V> remove_kv_tracking(Handle<K, V> kv, Pair<K, V>& out, bool& emptied_root) {
  if (kv.node.height == 0) return remove_leaf_kv_tracking(kv, out, emptied_root);
  return remove_internal_kv_tracking(kv, out, emptied_root);
}

template <class K, class V>
Handle<K, V> remove_internal_kv_tracking(Handle<K, V> kv, Pair<K, V>& out, bool& emptied_root) {
  // An internal pair is replaced by its in-order predecessor, removed from its leaf.
  Handle<K, V> pred = last_leaf_edge(kv.node.child(kv.idx));
  pred.idx -= 1;
  Pair<K, V> p;
  Handle<K, V> pos = remove_leaf_kv_tracking(pred, p, emptied_root);
  // Rebalancing may have moved the internal pair; it is the one right after `pos`.
  Handle<K, V> internal;
  if (!next_kv(pos, internal)) TAVO_UNREACHABLE();
  ::new (static_cast<void*>(out.key())) K(std::move(internal.key()));
  ::new (static_cast<void*>(out.val())) V(std::move(internal.val()));
  internal.key() = take_slot(p.key());
  internal.val() = take_slot(p.val());
  return next_leaf_edge(internal);
}

// What tests see of a map's shape: its root node and the root's height (0 for a single leaf).
struct Access {
  template <class Map>
  static auto root(const Map& m) noexcept {
    return m.root_;
  }
  template <class Map>
  static usize height(const Map& m) noexcept {
    return m.root_ ? m.root_->height : 0;
  }
};

} // namespace tavo::collections::btree::detail
