// layer: std
/// \file
/// HashMap<K, V>: an unordered map whose hashes come from a RandomState, so its layout cannot be
/// steered by whoever picks the keys. Entries live densely in one vector (iteration walks it, in
/// insertion order until a removal moves the last entry into the hole); an open-addressing table
/// of indices finds them, one cache line per probe (see MapChunk).
///
/// \code
/// tavo::HashMap<tavo::String, int> stock;
/// stock.insert(tavo::String("bolts"), 120);
/// if (int* n = stock.get("bolts")) *n += 1;
/// \endcode
///
/// Keys are hashed by `hash_value(key, hasher)`, found by lookup: integers, enums, Str, String and
/// C strings have one here; give your own key type a `hash_value(const T&, H&)` that writes its
/// fields with write(), write_u64() and the like (equal keys must write equal bytes). Insertion may
/// move entries: it invalidates pointers and references into the map; removal invalidates those to
/// the removed entry and to the last one. Allocation failure aborts, as for every container here.
///
/// Example (examples/doc/hash_map.cpp):
/// \include hash_map.cpp
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include <tavo/alloc.hpp>
#include <tavo/hash.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::hash {

/// Hashes an integer: its bytes, in the machine's order.
template <class H, std::integral T>
void hash_value(T v, H& h) noexcept {
  h.write(&v, sizeof v);
}
/// Hashes an enum: as its underlying integer.
template <class H, class T>
requires std::is_enum_v<T>
void hash_value(T v, H& h) noexcept {
  hash_value(static_cast<std::underlying_type_t<T>>(v), h);
}
/// Hashes text: its bytes, then a 0xff byte, which UTF-8 never holds, so ("ab", "c") and
/// ("a", "bc") written one after the other hash differently.
template <class H>
void hash_value(Str s, H& h) noexcept {
  h.write(s.data(), s.len());
  h.write_u8(0xff);
}
/// Hashes a String: as its text.
template <class H>
void hash_value(const String& s, H& h) noexcept {
  hash_value(s.as_str(), h);
}
/// Hashes a C string: as its text.
template <class H>
void hash_value(const char* s, H& h) noexcept {
  hash_value(Str(s), h);
}

namespace detail {
template <class K, class H>
concept Hashable = requires(const K& k, H& h) {
  hash_value(k, h);
};
} // namespace detail

} // namespace tavo::hash

namespace tavo::inline TAVO_ABI::hash::detail {

// One cache line of a HashMap's index table: ten slots, each a 40-bit index into the entries and
// a tag byte (0: free, else the top byte of the key's hash, 0 taken as 1), so a lookup reads one
// line and then the entry it names. A key lives in the first chunk from its home (the hash's low
// bits) with a free slot; `overflow` counts the keys that went past this chunk because it was
// full, so a lookup stops at the first chunk without a match whose count is 0. Removal lowers the
// counts on the key's path again: no tombstones. A count that reaches 255 stays there (lookups
// then go on past it) until the table is rebuilt. The tags end the line, so the 16 bytes before
// them (two index bytes, the count, spare bytes, the tags) are one vector load.
struct alignas(64) MapChunk {
  static constexpr usize SLOTS = 10;
  static constexpr std::uint8_t STUCK = 0xff;
  // Entries are counted in 40 bits.
  static constexpr usize MAX_INDEX = (usize(1) << 40) - 1;

  std::uint8_t index[SLOTS * 5];
  std::uint8_t overflow;
  std::uint8_t spare[3];
  std::uint8_t tags[SLOTS];

  // One 8-byte load (the last slot's ends at byte 53, inside the line), the top three dropped.
  usize index_at(usize slot) const noexcept {
    std::uint64_t v;
    std::memcpy(&v, index + 5 * slot, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return usize(v & MAX_INDEX);
  }
  void set_index(usize slot, usize at) noexcept {
    for (usize i = 0; i < 5; ++i) index[5 * slot + i] = std::uint8_t(at >> (8 * i));
  }
};
static_assert(sizeof(MapChunk) == 64 && offsetof(MapChunk, tags) == 64 - MapChunk::SLOTS);

// Where an empty map's lookups look: no tags, no overflow. Never written.
inline constexpr MapChunk EMPTY_CHUNK{};

inline std::uint8_t map_tag(std::uint64_t h) noexcept {
  const auto t = std::uint8_t(h >> 56);
  return t | std::uint8_t(t == 0);
}

// Bit i set where tags[i] == tag.
inline std::uint32_t match_tags_portable(const MapChunk& c, std::uint8_t tag) noexcept {
  std::uint32_t m = 0;
  for (usize i = 0; i < MapChunk::SLOTS; ++i) m |= std::uint32_t(c.tags[i] == tag) << i;
  return m;
}

#if defined(__x86_64__)
// One SSE2 compare of the line's last 16 bytes; the shift drops the six bytes before the tags.
inline std::uint32_t match_tags(const MapChunk& c, std::uint8_t tag) noexcept {
  using Bytes16 = char __attribute__((vector_size(16)));
  Bytes16 v;
  __builtin_memcpy(&v, reinterpret_cast<const std::uint8_t*>(&c) + 48, sizeof v);
  const Bytes16 t = Bytes16{} + static_cast<char>(tag);
  return std::uint32_t(__builtin_ia32_pmovmskb128(Bytes16(v == t))) >> (16 - MapChunk::SLOTS);
}
#else
inline std::uint32_t match_tags(const MapChunk& c, std::uint8_t tag) noexcept {
  return match_tags_portable(c, tag);
}
#endif

} // namespace tavo::hash::detail

namespace tavo::inline TAVO_ABI {

/// An unordered map from K to V (see this file's overview for hashing and invalidation). Copying
/// copies the entries and the table; a moved-from map is empty. Debug shows `{k: v, ...}` in the
/// entries' order.
template <class K, class V, class S = hash::RandomState>
class HashMap {
 public:
  /// An entry: its key and value.
  using Entry = std::pair<K, V>;

  /// An empty map with fresh keys; it allocates nothing until the first insertion.
  HashMap() = default;
  /// An empty map that hashes with `state`.
  explicit HashMap(S state) : state_(std::move(state)) {}
  /// An empty map with room for `n` entries.
  static HashMap with_capacity(usize n) {
    HashMap m;
    m.reserve(n);
    return m;
  }
  /// A copy: the same entries in the same order, the same keys.
  HashMap(const HashMap& o) : state_(o.state_), entries_(o.entries_), hashes_(o.hashes_) {
    if (o.owns_table()) {
      table_ = allocate_table(o.mask_ + 1, false);
      std::memcpy(static_cast<void*>(table_), o.table_, (o.mask_ + 1) * sizeof(Chunk));
      mask_ = o.mask_;
      limit_ = o.limit_;
    }
  }
  /// Takes o's entries and table; o is left empty.
  HashMap(HashMap&& o) noexcept
      : state_(std::move(o.state_)), entries_(std::move(o.entries_)), hashes_(std::move(o.hashes_)),
        table_(o.table_), mask_(o.mask_), limit_(o.limit_) {
    o.forget_table();
  }
  /// Replaces the entries with a copy of o's.
  HashMap& operator=(const HashMap& o) {
    if (this != &o) *this = HashMap(o);
    return *this;
  }
  /// Takes o's entries and table, freeing this one's; o is left empty.
  HashMap& operator=(HashMap&& o) noexcept {
    if (this != &o) {
      free_table();
      state_ = std::move(o.state_);
      entries_ = std::move(o.entries_);
      hashes_ = std::move(o.hashes_);
      table_ = o.table_;
      mask_ = o.mask_;
      limit_ = o.limit_;
      o.forget_table();
    }
    return *this;
  }
  /// Destroys the entries and frees the table.
  ~HashMap() { free_table(); }

  /// The number of entries.
  usize len() const noexcept { return entries_.len(); }
  /// Whether it has no entries.
  bool is_empty() const noexcept { return entries_.is_empty(); }
  /// The number of entries, as len().
  usize size() const noexcept { return entries_.len(); }
  /// Whether it has no entries, as is_empty().
  bool empty() const noexcept { return entries_.is_empty(); }
  /// The builder of its hashers.
  const S& hasher() const noexcept { return state_; }

  /// Room for `additional` more entries without growing the table or the entries' vector. Growing
  /// moves the entries (invalidating pointers into the map).
  void reserve(usize additional) {
    entries_.reserve(additional);
    hashes_.reserve(additional);
    const usize want = len() + additional;
    if (want > limit_) rebuild(chunks_for(want));
  }

  /// Inserts `key` with `value`; when the key was there, replaces its value and returns the old one
  /// (the stored key is kept). May grow the map, which invalidates pointers and references into it.
  std::optional<V> insert(K key, V value) {
    const std::uint64_t h = hash_of(key);
    if (const Found at = locate(key, h); at.index != NONE) {
      Entry& e = entries_.data()[at.index];
      V old = std::move(e.second);
      e.second = std::move(value);
      return old;
    }
    if (len() >= limit_) rebuild(chunks_for(len() + 1));
    place(h, len());
    hashes_.push(h);
    entries_.push(Entry(std::move(key), std::move(value)));
    return std::nullopt;
  }

  /// @{
  /// The value of `key`, or null. Any type that hashes and compares like K may be asked for (a Str
  /// for a String key). Valid until the map is changed.
  template <class Q>
  V* get(const Q& key) noexcept {
    const Found at = locate(key, hash_of(key));
    return at.index == NONE ? nullptr : &entries_.data()[at.index].second;
  }
  template <class Q>
  const V* get(const Q& key) const noexcept {
    return const_cast<HashMap*>(this)->get(key);
  }
  /// @}
  /// Whether `key` is in the map.
  template <class Q>
  bool contains_key(const Q& key) const noexcept {
    return get(key) != nullptr;
  }

  /// Removes `key`'s entry and returns its value, or nullopt when it was not there. The last entry
  /// moves into its place: pointers to the removed entry and to the last one are invalidated.
  template <class Q>
  std::optional<V> remove(const Q& key) {
    if (auto e = remove_entry(key)) return std::move(e->second);
    return std::nullopt;
  }
  /// Removes `key`'s entry and returns it, key and value, or nullopt; invalidates as remove().
  template <class Q>
  std::optional<Entry> remove_entry(const Q& key) {
    const std::uint64_t h = hash_of(key);
    const Found at = locate(key, h);
    if (at.index == NONE) return std::nullopt;
    table_[at.chunk].tags[at.slot] = 0;
    // The chunks this key went past when it was placed count one fewer.
    for (usize c = usize(h) & mask_; c != at.chunk; c = (c + 1) & mask_) {
      if (table_[c].overflow != Chunk::STUCK) --table_[c].overflow;
    }
    const usize last = len() - 1;
    if (at.index != last) {
      // The last entry moves into the removed one's place; its slot follows.
      const Found moved = slot_of_index(hashes_[last], last);
      table_[moved.chunk].set_index(moved.slot, at.index);
    }
    hashes_.swap_remove(at.index);
    return entries_.swap_remove(at.index);
  }

  /// Removes every entry; the table is kept for reuse.
  void clear() noexcept {
    entries_.clear();
    hashes_.clear();
    if (owns_table()) std::memset(static_cast<void*>(table_), 0, (mask_ + 1) * sizeof(Chunk));
  }

  /// @{
  /// The entries, as (key, value) pairs, in insertion order until a removal moves the last entry
  /// into the hole; the keys must not be changed through these.
  Entry* begin() noexcept { return entries_.begin(); }
  Entry* end() noexcept { return entries_.end(); }
  const Entry* begin() const noexcept { return entries_.begin(); }
  const Entry* end() const noexcept { return entries_.end(); }

  /// @}
  /// Debug. It shows `{k: v, ...}`.
  fmt::Result
  fmt_debug(fmt::Formatter& f) const requires fmt::detail::HasDebug<K> && fmt::detail::HasDebug<V> {
    auto m = f.debug_map();
    for (const Entry& e : entries_) m.entry(e.first, e.second);
    return m.finish();
  }

 private:
  using Chunk = hash::detail::MapChunk;
  static constexpr usize NONE = ~usize(0);
  struct Found {
    usize index; // NONE: not there
    usize chunk;
    usize slot;
  };

  // The most entries `chunks` hold: 7/8 of the slots.
  static constexpr usize limit_of(usize chunks) noexcept { return chunks * Chunk::SLOTS / 8 * 7; }
  // A power of two of chunks holding n entries.
  static usize chunks_for(usize n) {
    if (n > Chunk::MAX_INDEX) alloc::detail::capacity_overflow();
    usize c = 1;
    while (limit_of(c) < n) c *= 2;
    return c;
  }
  bool owns_table() const noexcept { return limit_ != 0; }

  static Chunk* allocate_table(usize chunks, bool zeroed) {
    const usize bytes = chunks * sizeof(Chunk);
    void* p =
        zeroed ? __tavo_alloc_zeroed(bytes, alignof(Chunk)) : __tavo_alloc(bytes, alignof(Chunk));
    if (p == nullptr)
      alloc::handle_alloc_error(alloc::Layout::from_size_align_unchecked(bytes, alignof(Chunk)));
    return static_cast<Chunk*>(p);
  }
  void free_table() noexcept {
    if (owns_table()) __tavo_dealloc(table_, (mask_ + 1) * sizeof(Chunk), alignof(Chunk));
  }
  void forget_table() noexcept {
    table_ = const_cast<Chunk*>(&hash::detail::EMPTY_CHUNK);
    mask_ = 0;
    limit_ = 0;
  }

  template <class Q>
  std::uint64_t hash_of(const Q& key) const noexcept {
    auto h = state_.build_hasher();
    using hash::hash_value;
    hash_value(key, h);
    return h.finish();
  }

  // Where `key` is. An empty map looks in EMPTY_CHUNK. Bounded by the chunk count, since every
  // count may be non-zero.
  template <class Q>
  Found locate(const Q& key, std::uint64_t h) const noexcept {
    const std::uint8_t tag = hash::detail::map_tag(h);
    const Entry* entries = entries_.data();
    usize c = usize(h) & mask_;
    for (usize probes = 0;;) {
      const Chunk& chunk = table_[c];
      for (std::uint32_t m = hash::detail::match_tags(chunk, tag); m != 0; m &= m - 1) {
        const usize s = usize(__builtin_ctz(m));
        const usize i = chunk.index_at(s);
        if (entries[i].first == key) [[likely]]
          return {i, c, s};
      }
      if (chunk.overflow == 0 || ++probes > mask_) [[likely]]
        return {NONE, 0, 0};
      c = (c + 1) & mask_;
    }
  }

  // The slot holding entry `index`, whose hash is `h`; it is there.
  Found slot_of_index(std::uint64_t h, usize index) const noexcept {
    const std::uint8_t tag = hash::detail::map_tag(h);
    for (usize c = usize(h) & mask_;; c = (c + 1) & mask_) {
      for (std::uint32_t m = hash::detail::match_tags(table_[c], tag); m != 0; m &= m - 1) {
        const usize s = usize(__builtin_ctz(m));
        if (table_[c].index_at(s) == index) return {index, c, s};
      }
    }
  }

  // Files entry `index` in the first chunk from its home with a free slot; the load limit keeps
  // one free.
  void place(std::uint64_t h, usize index) noexcept {
    for (usize c = usize(h) & mask_;; c = (c + 1) & mask_) {
      Chunk& chunk = table_[c];
      if (const std::uint32_t free = hash::detail::match_tags(chunk, 0)) {
        const usize s = usize(__builtin_ctz(free));
        chunk.tags[s] = hash::detail::map_tag(h);
        chunk.set_index(s, index);
        return;
      }
      if (chunk.overflow != Chunk::STUCK) ++chunk.overflow;
    }
  }

  void rebuild(usize chunks) {
    Chunk* t = allocate_table(chunks, true);
    free_table();
    table_ = t;
    mask_ = chunks - 1;
    limit_ = limit_of(chunks);
    // The homes are known ahead: asking for the chunk some entries on keeps many misses in
    // flight, where the placing loop alone would wait on a few.
    constexpr usize AHEAD = 16;
    const std::uint64_t* hashes = hashes_.data();
    const usize n = len();
    for (usize i = 0; i < n; ++i) {
      if (i + AHEAD < n) __builtin_prefetch(&table_[usize(hashes[i + AHEAD]) & mask_], 1);
      place(hashes[i], i);
    }
  }

  S state_;
  Vec<Entry> entries_;
  Vec<std::uint64_t> hashes_;
  // 2^k chunks, mask_ = 2^k - 1; limit_ = 0 while the table is EMPTY_CHUNK, owned by no map.
  Chunk* table_ = const_cast<Chunk*>(&hash::detail::EMPTY_CHUNK);
  usize mask_ = 0;
  usize limit_ = 0;
};

} // namespace tavo
