// layer: std
/// \file
/// Hashing for hash maps: DefaultHasher (SipHash-1-3) and RandomState, the builder of hashers for
/// one map, seeded from per-thread random keys so that a map's layout cannot be predicted by
/// whoever chooses its keys. The keyed hashers themselves are in tavo/hash/sip.hpp.
///
/// \code
/// tavo::hash::RandomState state;                  // fresh keys for one map
/// tavo::hash::DefaultHasher h = state.build_hasher();
/// h.write(bytes, len);
/// std::uint64_t bucket_hash = h.finish();
/// \endcode
///
/// The first RandomState (or thread_keys()) of a thread draws 16 bytes from the operating system's
/// random source; that panics only if the source fails, which on a sound system it does not.
///
/// Example (examples/doc/hash.cpp):
/// \include hash.cpp
#pragma once

#include <cstdint>
#include <span>

#include <tavo/config.hpp>
#include <tavo/fmt/builders.hpp>
#include <tavo/hash/sip.hpp>

namespace tavo::inline TAVO_ABI::hash {

/// The hasher of hash maps (SipHash-1-3). Made with no keys it uses the keys 0 and 0, so it gives
/// the same answer for the same bytes in every process; RandomState builds keyed ones. Fed and
/// answered as SipHasher13 is; a copy continues from the same state.
class DefaultHasher : public detail::WrappedHasher<DefaultHasher, SipHasher13> {
 public:
  /// The hasher with the keys 0 and 0.
  constexpr DefaultHasher() noexcept = default;
  /// The hasher that continues from `inner`.
  constexpr explicit DefaultHasher(SipHasher13 inner) noexcept : WrappedHasher(inner) {}

  /// Debug. It shows `DefaultHasher(SipHasher13 { hasher: Hasher { k0: .., .. } })`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_tuple("DefaultHasher").field(inner_).finish();
  }
};

// A thread's pair of random keys.
/// A thread's pair of random keys.
struct Keys {
  /// The first key; each RandomState made on the thread moves it on by one.
  std::uint64_t k0;
  /// The second key.
  std::uint64_t k1;
};

/// The calling thread's key pair, filled on its first use in the thread with 16 bytes from
/// fill_bytes (the first 8 are k0, the next 8 k1, in the machine's byte order). The reference stays
/// valid for the thread's lifetime; map construction may change the pair (RandomState advances k0).
TAVO_API Keys& thread_keys();

/// Fills `buf` with bytes from the operating system's random source. Panics if the source fails:
/// "unexpected getentropy error: {}" with the errno value, or, where the C library has no
/// getentropy, "failed to open /dev/urandom: <io::Error's Debug>" or
/// "failed to read /dev/urandom: <io::Error's Debug>".
TAVO_API void fill_bytes(std::span<std::uint8_t> buf);

/// The builder of hashers for one map: every hasher it builds has the same two keys. Debug shows
/// `RandomState { .. }`: the keys stay out of logs.
class RandomState {
 public:
  /// Keys from this thread's pair. The pair's k0 then moves on by one, so the next map made on
  /// this thread hashes differently without another draw from the random source.
  RandomState() {
    Keys& keys = thread_keys();
    k0_ = keys.k0;
    k1_ = keys.k1;
    keys.k0 += 1;
  }
  /// The builder with the given keys.
  constexpr RandomState(std::uint64_t k0, std::uint64_t k1) noexcept : k0_(k0), k1_(k1) {}

  /// A new hasher with this builder's keys.
  DefaultHasher build_hasher() const noexcept { return DefaultHasher(SipHasher13(k0_, k1_)); }
  /// The hash of one run of bytes.
  std::uint64_t hash_one(const void* bytes, usize len) const noexcept {
    DefaultHasher h = build_hasher();
    h.write(bytes, len);
    return h.finish();
  }

  /// Debug. It shows `RandomState { .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const {
    return f.debug_struct("RandomState").finish_non_exhaustive();
  }

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
};

namespace detail {
// fill_bytes with the C library's getentropy given (null: the /dev/urandom path). Exported so that
// tests can take either path.
using GetEntropyFn = int (*)(void*, usize);
TAVO_API void fill_bytes_with(std::span<std::uint8_t> buf, GetEntropyFn getentropy);
} // namespace detail

} // namespace tavo::hash
