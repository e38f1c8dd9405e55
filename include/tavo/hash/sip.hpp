// layer: core
/// \file
/// SipHash, the keyed hash of hash maps: SipHasher13 (1 compression round, 3 finalisation rounds;
/// what maps use) and SipHasher24 (2 and 4; the published reference). A hasher is fed bytes with
/// write() and answers with finish(), which leaves it usable: more bytes may follow, and finish()
/// then answers for everything written so far. Feeding bytes in pieces gives the same answer as
/// feeding them at once. Nothing here allocates or panics.
///
/// Example (examples/doc/hash.cpp):
/// \include hash.cpp
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include <tavo/config.hpp>
#include <tavo/fmt/builders.hpp>

/// Hashing: SipHash, and the per-map random keys of hash maps.
namespace tavo::inline TAVO_ABI::hash {

/// The round counts of SipHash-1-3, named by the type that carries them.
struct Sip13Rounds {
  /// Compression rounds per message word.
  static constexpr int C_ROUNDS = 1;
  /// Finalisation rounds.
  static constexpr int D_ROUNDS = 3;
  /// The name Debug shows in the hasher's marker field.
  static constexpr Str NAME = "Sip13Rounds";
};
/// The round counts of SipHash-2-4.
struct Sip24Rounds {
  /// Compression rounds per message word.
  static constexpr int C_ROUNDS = 2;
  /// Finalisation rounds.
  static constexpr int D_ROUNDS = 4;
  /// The name Debug shows in the hasher's marker field.
  static constexpr Str NAME = "Sip24Rounds";
};

namespace detail {

// The four SipHash words, kept in this order (v0, v2, v1, v3).
struct State {
  std::uint64_t v0, v2, v1, v3;

  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("State")
        .field("v0", v0)
        .field("v2", v2)
        .field("v1", v1)
        .field("v3", v3)
        .finish();
  }
};

// An empty field that records the round counts in the hasher's type.
template <class S>
struct RoundsMarker {
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    (void)f.write_str("PhantomData<");
    (void)f.write_str(S::NAME);
    return f.write_str(">");
  }
};

constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept {
  return (x << b) | (x >> (64 - b));
}

// Little-endian, as SipHash reads its message.
inline std::uint64_t load_le64(const std::uint8_t* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
// Up to 7 bytes, little-endian.
inline std::uint64_t load_le_partial(const std::uint8_t* p, usize n) noexcept {
  std::uint64_t v = 0;
  usize i = 0;
  if (n >= 4) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    v = w;
    i = 4;
  }
  if (i + 2 <= n) {
    std::uint16_t h;
    std::memcpy(&h, p + i, 2);
    if constexpr (std::endian::native == std::endian::big) h = __builtin_bswap16(h);
    v |= std::uint64_t(h) << (8 * i);
    i += 2;
  }
  if (i < n) v |= std::uint64_t(p[i]) << (8 * i);
  return v;
}

template <class S>
class Hasher {
 public:
  constexpr Hasher(std::uint64_t key0, std::uint64_t key1) noexcept : k0(key0), k1(key1) {
    reset();
  }

  // Back to the state of a new hasher with the same keys.
  constexpr void reset() noexcept {
    length = 0;
    state.v0 = k0 ^ 0x736f6d6570736575ull;
    state.v1 = k1 ^ 0x646f72616e646f6dull;
    state.v2 = k0 ^ 0x6c7967656e657261ull;
    state.v3 = k1 ^ 0x7465646279746573ull;
    tail = 0;
    ntail = 0;
  }

  void write(const std::uint8_t* msg, usize len) noexcept {
    length += len;
    usize i = 0;
    if (ntail != 0) {
      const usize fill = 8 - ntail;
      if (len < fill) {
        tail |= load_le_partial(msg, len) << (8 * ntail);
        ntail += len;
        return;
      }
      tail |= load_le_partial(msg, fill) << (8 * ntail);
      compress(tail);
      i = fill;
      ntail = 0;
    }
    // Local copies let the compiler keep the words in registers across the loop.
    State s = state;
    for (; i + 8 <= len; i += 8) compress(s, load_le64(msg + i));
    state = s;
    ntail = len - i;
    tail = load_le_partial(msg + i, ntail);
  }

  std::uint64_t finish() const noexcept {
    State s = state;
    const std::uint64_t b = (std::uint64_t(length & 0xff) << 56) | tail;
    s.v3 ^= b;
    for (int r = 0; r < S::C_ROUNDS; ++r) round(s);
    s.v0 ^= b;
    s.v2 ^= 0xff;
    for (int r = 0; r < S::D_ROUNDS; ++r) round(s);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  }

  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("Hasher")
        .field("k0", k0)
        .field("k1", k1)
        .field("length", length)
        .field("state", state)
        .field("tail", tail)
        .field("ntail", ntail)
        .field("_marker", _marker)
        .finish();
  }

  std::uint64_t k0;
  std::uint64_t k1;
  // Bytes written so far.
  usize length;
  State state;
  // The last 0-7 bytes written that do not yet fill a word, and how many there are.
  std::uint64_t tail;
  usize ntail;
  // NOLINTNEXTLINE(readability-identifier-naming): named as its Debug field
  [[no_unique_address]] RoundsMarker<S> _marker;

 private:
  static constexpr void round(State& s) noexcept {
    s.v0 += s.v1;
    s.v1 = rotl(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = rotl(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = rotl(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = rotl(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = rotl(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = rotl(s.v2, 32);
  }
  static constexpr void compress(State& s, std::uint64_t m) noexcept {
    s.v3 ^= m;
    for (int r = 0; r < S::C_ROUNDS; ++r) round(s);
    s.v0 ^= m;
  }
  constexpr void compress(std::uint64_t m) noexcept { compress(state, m); }
};

// The write family of every hasher, over the one operation Self defines,
// write(const void*, usize).
template <class Self>
class HasherWrites {
 public:
  void write(std::span<const std::uint8_t> bytes) noexcept {
    self().write(static_cast<const void*>(bytes.data()), bytes.size());
  }
  // Integers are written as their bytes in the machine's order.
  void write_u8(std::uint8_t v) noexcept { self().write(&v, 1); }
  void write_u16(std::uint16_t v) noexcept { self().write(&v, 2); }
  void write_u32(std::uint32_t v) noexcept { self().write(&v, 4); }
  void write_u64(std::uint64_t v) noexcept { self().write(&v, 8); }
  void write_usize(usize v) noexcept { self().write(&v, sizeof v); }

 private:
  Self& self() noexcept { return static_cast<Self&>(*this); }
};

// A hasher that is another one under a name of its own (SipHasher around SipHasher24,
// DefaultHasher around SipHasher13): the writes and finish go to `inner_`.
template <class Self, class Inner>
class WrappedHasher : public HasherWrites<Self> {
 public:
  using HasherWrites<Self>::write;
  void write(const void* bytes, usize len) noexcept { inner_.write(bytes, len); }
  std::uint64_t finish() const noexcept { return inner_.finish(); }

 protected:
  constexpr WrappedHasher() noexcept = default;
  constexpr explicit WrappedHasher(Inner inner) noexcept : inner_(inner) {}
  Inner inner_;
};

// The common face of the two public SipHash hashers.
template <class S, class Self>
class SipHasherBase : public HasherWrites<Self> {
 public:
  using HasherWrites<Self>::write;
  void write(const void* bytes, usize len) noexcept {
    hasher.write(static_cast<const std::uint8_t*>(bytes), len);
  }
  std::uint64_t finish() const noexcept { return hasher.finish(); }

  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct(Self::NAME).field("hasher", hasher).finish();
  }

  Hasher<S> hasher;

 protected:
  constexpr SipHasherBase(std::uint64_t k0, std::uint64_t k1) noexcept : hasher(k0, k1) {}
};

} // namespace detail

/// SipHash-1-3 with two 64-bit keys: what hash maps use. Fed with `write(bytes, len)`,
/// `write(span)` and `write_u8` ... `write_usize` (integers as their bytes in the machine's order);
/// `finish()` answers for everything written so far and leaves the hasher usable. Debug shows
/// `SipHasher13 { hasher: Hasher { k0: .., k1: .., length: .., state: .., tail: .., ntail: ..,
/// _marker: PhantomData<Sip13Rounds> } }`.
class SipHasher13 : public detail::SipHasherBase<Sip13Rounds, SipHasher13> {
 public:
  /// The name Debug shows.
  static constexpr Str NAME = "SipHasher13";
  /// The hasher with the keys 0 and 0.
  constexpr SipHasher13() noexcept : SipHasherBase(0, 0) {}
  /// The hasher with the keys `k0` and `k1`.
  constexpr SipHasher13(std::uint64_t k0, std::uint64_t k1) noexcept : SipHasherBase(k0, k1) {}
};

/// SipHash-2-4 with two 64-bit keys: the published reference form. Its operations are
/// SipHasher13's; Debug shows `SipHasher24 { hasher: .. }`.
class SipHasher24 : public detail::SipHasherBase<Sip24Rounds, SipHasher24> {
 public:
  /// The name Debug shows.
  static constexpr Str NAME = "SipHasher24";
  /// The hasher with the keys 0 and 0.
  constexpr SipHasher24() noexcept : SipHasherBase(0, 0) {}
  /// The hasher with the keys `k0` and `k1`.
  constexpr SipHasher24(std::uint64_t k0, std::uint64_t k1) noexcept : SipHasherBase(k0, k1) {}
};

/// SipHash-2-4 under its plain name: a one-field tuple around a SipHasher24, with the same
/// answers. Debug shows `SipHasher(SipHasher24 { .. })`.
class SipHasher : public detail::WrappedHasher<SipHasher, SipHasher24> {
 public:
  /// The hasher with the keys 0 and 0.
  constexpr SipHasher() noexcept = default;
  /// The hasher with the keys `k0` and `k1`.
  constexpr SipHasher(std::uint64_t k0, std::uint64_t k1) noexcept
      : WrappedHasher(SipHasher24(k0, k1)) {}

  /// Debug. It shows `SipHasher(SipHasher24 { .. })`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_tuple("SipHasher").field(inner_).finish();
  }
};

} // namespace tavo::hash
