// Shared pieces of the benchmarks: the fixed-size text sink that formatting cases write into,
// and the rows of the three-argument template cases.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <tavo/fmt.hpp>

namespace tavo::bench {

// A fixed-size sink, rewound for each case; `final`, so write_to calls it directly.
class FixedSink final : public tavo::fmt::Write {
 public:
  tavo::fmt::Result write_str(tavo::Str s) override {
    if (s.len() > sizeof buf_ - len_) return tavo::fmt::Error{};
    std::memcpy(buf_ + len_, s.data(), s.len());
    len_ += s.len();
    return {};
  }
  void clear() { len_ = 0; }
  const char* data() const { return buf_; }
  tavo::usize len() const { return len_; }

 private:
  char buf_[256];
  tavo::usize len_ = 0;
};

// A text, an integer shown with a width, and one shown in hexadecimal.
struct Row {
  const char* name;
  int count;
  unsigned flags;
};

inline std::vector<Row> rows() {
  static const char* names[] = {"box", "crate", "pallet", "envelope", "bag"};
  std::mt19937 rng(7);
  std::vector<Row> v(1024);
  for (auto& r : v) r = {names[rng() % 5], int(rng() % 100000) - 500, unsigned(rng())};
  return v;
}

// The cheap hash both hash maps get: a 64x64->128-bit multiply folded, good in every bit.
inline std::uint64_t mix(std::uint64_t x) noexcept {
  const unsigned __int128 p = static_cast<unsigned __int128>(x) * 0x9e3779b97f4a7c15ull;
  return std::uint64_t(p) ^ std::uint64_t(p >> 64);
}
struct MixHash {
  std::size_t operator()(std::uint64_t x) const noexcept { return mix(x); }
};
struct MixState {
  struct Hasher {
    std::uint64_t v = 0;
    void write(const void* p, tavo::usize n) noexcept { std::memcpy(&v, p, n < 8 ? n : 8); }
    void write_u8(std::uint8_t b) noexcept { v = b; }
    std::uint64_t finish() const noexcept { return mix(v); }
  };
  Hasher build_hasher() const noexcept { return {}; }
};

// One insert and one lookup over the maps of the std, absl and tavo kinds, keys as values.
template <class M>
void put(M& m, std::uint64_t k) {
  if constexpr (requires { m.emplace(k, k); })
    m.emplace(k, k);
  else
    m.insert(k, k);
}
template <class M>
bool has(const M& m, std::uint64_t k) {
  if constexpr (requires { m.find(k); })
    return m.find(k) != m.end();
  else
    return m.get(k) != nullptr;
}

} // namespace tavo::bench
