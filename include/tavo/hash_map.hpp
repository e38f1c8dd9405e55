// layer: std
// HashMap<K, V>: an unordered map whose hashes come from a RandomState, so its layout cannot be
// steered by whoever picks the keys. Entries live densely in one vector (iteration walks it, in
// insertion order until a removal moves the last entry into the hole); an open-addressing table
// of indices finds them.
//
//   tavo::HashMap<tavo::String, int> stock;
//   stock.insert(tavo::String("bolts"), 120);
//   if (int* n = stock.get("bolts")) *n += 1;
//
// Keys are hashed by `hash_value(key, hasher)`, found by lookup: integers, enums, Str, String and
// C strings have one here; give your own key type a `hash_value(const T&, H&)` that writes its
// fields with write()/write_u64()... (equal keys must write equal bytes). Insertion may move
// entries: it invalidates pointers and references into the map; removal invalidates those to the
// removed entry and to the last one. Allocation failure aborts, as for every container here.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/hash.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::hash {

template <class H, std::integral T>
void hash_value(T v, H& h) noexcept {
  h.write(&v, sizeof v);
}
template <class H, class T>
requires std::is_enum_v<T>
void hash_value(T v, H& h) noexcept {
  hash_value(static_cast<std::underlying_type_t<T>>(v), h);
}
// Text ends with a 0xff byte, which UTF-8 never holds, so ("ab", "c") and ("a", "bc") written
// one after the other hash differently.
template <class H>
void hash_value(Str s, H& h) noexcept {
  h.write(s.data(), s.len());
  h.write_u8(0xff);
}
template <class H>
void hash_value(const String& s, H& h) noexcept {
  hash_value(s.as_str(), h);
}
template <class H>
void hash_value(const char* s, H& h) noexcept {
  hash_value(Str(s), h);
}

namespace detail {
template <class K, class H>
concept Hashable = requires(const K& k, H& h) { hash_value(k, h); };
} // namespace detail

} // namespace tavo::hash

namespace tavo {

template <class K, class V, class S = hash::RandomState>
class HashMap {
 public:
  using Entry = std::pair<K, V>;

  HashMap() = default;
  explicit HashMap(S state) : state_(std::move(state)) {}
  static HashMap with_capacity(usize n) {
    HashMap m;
    m.reserve(n);
    return m;
  }

  usize len() const noexcept { return entries_.len(); }
  bool is_empty() const noexcept { return entries_.is_empty(); }
  const S& hasher() const noexcept { return state_; }

  // Makes room for `additional` more entries without growing the table.
  void reserve(usize additional) {
    entries_.reserve(additional);
    hashes_.reserve(additional);
    const usize want = len() + additional;
    if (want * 8 > table_.len() * 7) rebuild(slots_for(want));
  }

  // Inserts or replaces; the old value, if the key was there (the stored key is kept).
  std::optional<V> insert(K key, V value) {
    const std::uint64_t h = hash_of(key);
    if (const usize at = find_slot(key, h); at != NONE) {
      V old = std::move(entries_[table_[at]].second);
      entries_[table_[at]].second = std::move(value);
      return old;
    }
    if ((len() + 1) * 8 > table_.len() * 7) rebuild(slots_for(len() + 1));
    usize s = usize(h) & mask();
    while (table_[s] != NONE) s = (s + 1) & mask();
    table_[s] = len();
    hashes_.push(h);
    entries_.push(Entry(std::move(key), std::move(value)));
    return std::nullopt;
  }

  // The value of `key`, or null. Any type that hashes and compares like K may be asked for.
  template <class Q>
  V* get(const Q& key) noexcept {
    const usize at = find_slot(key, hash_of(key));
    return at == NONE ? nullptr : &entries_[table_[at]].second;
  }
  template <class Q>
  const V* get(const Q& key) const noexcept {
    return const_cast<HashMap*>(this)->get(key);
  }
  template <class Q>
  bool contains_key(const Q& key) const noexcept {
    return get(key) != nullptr;
  }

  template <class Q>
  std::optional<V> remove(const Q& key) {
    if (auto e = remove_entry(key)) return std::move(e->second);
    return std::nullopt;
  }
  template <class Q>
  std::optional<Entry> remove_entry(const Q& key) {
    usize hole = find_slot(key, hash_of(key));
    if (hole == NONE) return std::nullopt;
    const usize index = table_[hole];
    // Backward-shift deletion: later members of the probe run move up, so no tombstones.
    for (usize next = (hole + 1) & mask(); table_[next] != NONE; next = (next + 1) & mask()) {
      const usize home = usize(hashes_[table_[next]]) & mask();
      // The entry at `next` may fill the hole unless its home lies cyclically in (hole, next].
      const bool home_after_hole = hole <= next ? (home > hole && home <= next)
                                                : (home > hole || home <= next);
      if (!home_after_hole) {
        table_[hole] = table_[next];
        hole = next;
      }
    }
    table_[hole] = NONE;
    const usize last = len() - 1;
    if (index != last) {
      // The last entry moves into the removed one's place; its table slot follows.
      usize s = usize(hashes_[last]) & mask();
      while (table_[s] != last) s = (s + 1) & mask();
      table_[s] = index;
    }
    hashes_.swap_remove(index);
    return entries_.swap_remove(index);
  }

  void clear() noexcept {
    entries_.clear();
    hashes_.clear();
    for (usize i = 0; i < table_.len(); ++i) table_[i] = NONE;
  }

  // The entries, as (key, value) pairs; the keys must not be changed through these.
  Entry* begin() noexcept { return entries_.begin(); }
  Entry* end() noexcept { return entries_.end(); }
  const Entry* begin() const noexcept { return entries_.begin(); }
  const Entry* end() const noexcept { return entries_.end(); }

  // {k: v, ...}
  fmt::Result fmt_debug(fmt::Formatter& f) const
      requires fmt::detail::HasDebug<K> && fmt::detail::HasDebug<V> {
    auto m = f.debug_map();
    for (const Entry& e : entries_) m.entry(e.first, e.second);
    return m.finish();
  }

 private:
  static constexpr usize NONE = ~usize(0);

  usize mask() const noexcept { return table_.len() - 1; }

  // A power of two that keeps the load at or under 7/8.
  static usize slots_for(usize n) noexcept {
    usize s = 8;
    while (n * 8 > s * 7) s *= 2;
    return s;
  }

  template <class Q>
  std::uint64_t hash_of(const Q& key) const noexcept {
    auto h = state_.build_hasher();
    using hash::hash_value;
    hash_value(key, h);
    return h.finish();
  }

  // The table slot holding `key`, or NONE.
  template <class Q>
  usize find_slot(const Q& key, std::uint64_t h) const noexcept {
    if (table_.is_empty()) return NONE;
    for (usize s = usize(h) & mask();; s = (s + 1) & mask()) {
      const usize index = table_[s];
      if (index == NONE) return NONE;
      if (hashes_[index] == h && entries_[index].first == key) return s;
    }
  }

  void rebuild(usize slots) {
    table_ = Vec<usize>::from_elem(NONE, slots);
    for (usize i = 0; i < len(); ++i) {
      usize s = usize(hashes_[i]) & mask();
      while (table_[s] != NONE) s = (s + 1) & mask();
      table_[s] = i;
    }
  }

  S state_;
  Vec<Entry> entries_;
  Vec<std::uint64_t> hashes_;
  Vec<usize> table_;
};

} // namespace tavo
