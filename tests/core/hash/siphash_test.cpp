// SipHash against outside oracles: SipHash-2-4 against the published reference vectors and against
// libsodium's crypto_shorthash for random keys and lengths; SipHash-1-3 against Python's hash() of
// bytes with its hash seed set to 0 (keys 0 and 0). Every input is also fed in pieces, which is
// where the pending-tail logic can go wrong. Then the state's layout and the Debug forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <sodium.h>

#include <tavo/hash/sip.hpp>

#include "core/support.hpp"

namespace {

using namespace tavo::literals;
using tavo::hash::SipHasher;
using tavo::hash::SipHasher13;
using tavo::hash::SipHasher24;

// The reference test vectors of SipHash-2-4: key 00 01 .. 0f, message 00 01 .. (n-1) for n = 0..63,
// each output read as a little-endian 64-bit word.
constexpr std::uint64_t REFERENCE[64] = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
    0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
    0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
    0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
    0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
    0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8,
    0xb8ad50c6f649af94, 0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad,
    0xde4daaaca71dc9a5, 0xa6a2506687956571, 0xad87a3535c49ef28, 0x32d892fad841c342,
    0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238, 0x15e034d40fa197ae,
    0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
    0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95,
    0xf935451de4f21df2, 0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb,
    0xe612a3cb9ecba951, 0xc766e62cfcadaf96, 0xee64435a9752fe72, 0xa192d576b245165a,
    0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea, 0x245731c13ca42499,
    0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
    0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
};

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
// k0 and k1 of a 16-byte key, little-endian, as the reference defines them.
std::pair<std::uint64_t, std::uint64_t> key_words(const std::uint8_t* key) {
  return {le64(key), le64(key + 8)};
}

// The hash of msg fed whole, then in pieces cut at `cuts`; the two must agree.
template <class H>
std::uint64_t hash_whole_and_cut(H h, const std::vector<std::uint8_t>& msg,
                                 const std::vector<std::size_t>& cuts) {
  H whole = h;
  whole.write(msg.data(), msg.size());
  H pieces = h;
  std::size_t at = 0;
  for (std::size_t c : cuts) {
    if (c < at || c > msg.size()) continue;
    pieces.write(msg.data() + at, c - at);
    at = c;
  }
  pieces.write(msg.data() + at, msg.size() - at);
  EXPECT_EQ(pieces.finish(), whole.finish()) << "length " << msg.size();
  return whole.finish();
}

TEST(SipHash24, ReferenceVectors) {
  std::uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = std::uint8_t(i);
  const auto [k0, k1] = key_words(key);
  std::vector<std::uint8_t> msg;
  for (std::size_t n = 0; n < 64; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(hash_whole_and_cut(SipHasher24(k0, k1), msg, {1, 3, 8, 9, 17}), REFERENCE[n]);
    // Byte by byte.
    SipHasher24 bytes(k0, k1);
    for (std::uint8_t b : msg) bytes.write_u8(b);
    EXPECT_EQ(bytes.finish(), REFERENCE[n]);
    SipHasher plain(k0, k1);
    plain.write(msg.data(), msg.size());
    EXPECT_EQ(plain.finish(), REFERENCE[n]);
    msg.push_back(std::uint8_t(n));
  }
}

TEST(SipHash24, AgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 rng(0x5eed);
  for (int round = 0; round < 500; ++round) {
    std::uint8_t key[crypto_shorthash_siphash24_KEYBYTES];
    for (auto& b : key) b = std::uint8_t(rng());
    std::vector<std::uint8_t> msg(rng() % (round < 250 ? 40 : 5000));
    for (auto& b : msg) b = std::uint8_t(rng());
    std::uint8_t out[crypto_shorthash_siphash24_BYTES];
    crypto_shorthash_siphash24(out, msg.data(), msg.size(), key);
    const auto [k0, k1] = key_words(key);
    const std::uint64_t expected = le64(out);
    std::vector<std::size_t> cuts;
    for (int c = 0; c < 3 && !msg.empty(); ++c) cuts.push_back(rng() % (msg.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    EXPECT_EQ(hash_whole_and_cut(SipHasher24(k0, k1), msg, cuts), expected) << "round " << round;
  }
}

// Python's hash() of bytes is SipHash-1-3 with the interpreter's secret keys, which are 0 and 0
// under PYTHONHASHSEED=0; it answers 0 for empty input, -2 for -1, and reads the result as signed.
TEST(SipHash13, AgreesWithPythonHashOfBytes) {
  const char* script = "import sys\n"
                       "assert sys.hash_info.algorithm == 'siphash13', sys.hash_info.algorithm\n"
                       "for n in list(range(0, 80)) + [255, 256, 1000, 4096]:\n"
                       "    print(hash(bytes((i * 131 + n * 7 + 3) & 0xff for i in range(n))))\n";
  const std::string cmd = "PYTHONHASHSEED=0 python3 -c \"" + std::string(script) + "\"";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<long long> python;
  for (long long v; std::fscanf(p, "%lld", &v) == 1;) python.push_back(v);
  ASSERT_EQ(pclose(p), 0);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n < 80; ++n) lengths.push_back(n);
  for (std::size_t n : {255, 256, 1000, 4096}) lengths.push_back(n);
  ASSERT_EQ(python.size(), lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const std::size_t n = lengths[i];
    std::vector<std::uint8_t> msg(n);
    for (std::size_t j = 0; j < n; ++j) msg[j] = std::uint8_t(j * 131 + n * 7 + 3);
    long long ours = static_cast<long long>(hash_whole_and_cut(SipHasher13(), msg, {2, 7, 15}));
    if (ours == -1) ours = -2;
    if (n == 0) continue; // Python's own answer for empty input, not SipHash's
    EXPECT_EQ(ours, python[i]) << "length " << n;
  }
  EXPECT_EQ(python[0], 0);
}

TEST(SipHash, StateLayout) {
  using H = tavo::hash::detail::Hasher<tavo::hash::Sip13Rounds>;
  using S = tavo::hash::detail::State;
  static_assert(std::is_standard_layout_v<H> && std::is_standard_layout_v<S>);
  EXPECT_EQ(offsetof(S, v0), 0u);
  EXPECT_EQ(offsetof(S, v2), 8u);
  EXPECT_EQ(offsetof(S, v1), 16u);
  EXPECT_EQ(offsetof(S, v3), 24u);
  EXPECT_EQ(offsetof(H, k0), 0u);
  EXPECT_EQ(offsetof(H, k1), 8u);
  EXPECT_EQ(offsetof(H, length), 16u);
  EXPECT_EQ(offsetof(H, state), 24u);
  EXPECT_EQ(offsetof(H, tail), 56u);
  EXPECT_EQ(offsetof(H, ntail), 64u);
  EXPECT_EQ(sizeof(H), 72u);
  EXPECT_EQ(sizeof(SipHasher13), 72u);
  EXPECT_EQ(sizeof(SipHasher), 72u);
  // A new hasher's words are the keys under the four constants.
  const SipHasher24 h(1, 2);
  EXPECT_EQ(h.hasher.state.v0, 1 ^ 0x736f6d6570736575ull);
  EXPECT_EQ(h.hasher.state.v1, 2 ^ 0x646f72616e646f6dull);
  EXPECT_EQ(h.hasher.state.v2, 1 ^ 0x6c7967656e657261ull);
  EXPECT_EQ(h.hasher.state.v3, 2 ^ 0x7465646279746573ull);
}

TEST(SipHash, DebugForms) {
  auto debug_of = [](const auto& v) { return tavo::test::render("{:?}"_f, v); };
  SipHasher13 h13(5, 6);
  h13.write("abcdefghij", 10); // one word compressed, "ij" pending
  const auto& s = h13.hasher.state;
  const std::string state = "State { v0: " + std::to_string(s.v0) +
                            ", v2: " + std::to_string(s.v2) + ", v1: " + std::to_string(s.v1) +
                            ", v3: " + std::to_string(s.v3) + " }";
  EXPECT_EQ(debug_of(h13), "SipHasher13 { hasher: Hasher { k0: 5, k1: 6, length: 10, state: " +
                               state + ", tail: " + std::to_string(0x6a69) +
                               ", ntail: 2, _marker: PhantomData<Sip13Rounds> } }");
  const std::string fresh24 =
      "Hasher { k0: 0, k1: 0, length: 0, state: State { v0: 8317987319222330741, v2: "
      "7816392313619706465, v1: 7237128888997146477, v3: 8387220255154660723 }, tail: 0, ntail: "
      "0, _marker: PhantomData<Sip24Rounds> }";
  EXPECT_EQ(debug_of(SipHasher24()), "SipHasher24 { hasher: " + fresh24 + " }");
  EXPECT_EQ(debug_of(SipHasher()), "SipHasher(SipHasher24 { hasher: " + fresh24 + " })");
}

} // namespace
