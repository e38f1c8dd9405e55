// Hash-map seeding: the random source (getentropy in chunks, the random-device fallback), the
// per-thread keys, RandomState and DefaultHasher with their Debug forms. The calls to getentropy
// are counted in a child process that supplies its own (tests/programs/random_source.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <tavo/fmt.hpp>
#include <tavo/hash.hpp>
#include <tavo/string.hpp>

#include "std/process_support.hpp"

namespace {

using namespace tavo::literals;
using tavo::test::Outcome;
using tavo::test::run_program;

// The text is copied into a std::string because the tavo::String is local and a view of it would
// dangle after the return.
template <class T>
std::string debug_of(const T& v) {
  const tavo::String s = tavo::format("{:?}"_f, v);
  return std::string(s.as_str().view());
}

// The child's counting getentropy shows both the chunking and the caching. Filling 600 bytes takes
// calls of 256, 256 and 88. The key pair costs one 16-byte call, the second request on that thread
// costs none, and a new thread draws its own 16 bytes.
TEST(RandomSource, GetentropyThroughTheRunTimeLookup) {
  const Outcome o = run_program("random_source", "count");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "fill 600: 256 256 88\n"
                   "keys: 16\n"
                   "keys again:\n"
                   "keys in a new thread: 16\n"
                   "same keys again: 1\n"
                   "other thread differs: 1\n");
}

TEST(RandomSource, GetentropyFailurePanics) {
  const Outcome o = run_program("random_source", "fail");
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err.find("panicked at 'unexpected getentropy error: 5'"), std::string::npos) << o.err;
}

// Shared by the test and the plain function below, which has no captures to record into; it must
// be cleared before a case.
std::vector<std::size_t> CHUNK_CALLS;
// Fills with 0xab rather than zero, so that a byte the caller skipped still shows its initial 0.
// Returning 0 reports success, as getentropy does.
int counting_getentropy(void* buf, tavo::usize len) {
  CHUNK_CALLS.push_back(len);
  std::memset(buf, 0xab, len);
  return 0;
}

// getentropy refuses requests above 256 bytes, so the cases sit around that limit: 257 becomes 256
// and 1, while 1024 ends after four full chunks with no empty call behind them. A length of 0
// makes no call.
TEST(RandomSource, ChunksOfAtMost256Bytes) {
  const struct {
    std::size_t len;
    std::vector<std::size_t> calls;
  } cases[] = {
      {0, {}},
      {1, {1}},
      {255, {255}},
      {256, {256}},
      {257, {256, 1}},
      {600, {256, 256, 88}},
      {1024, {256, 256, 256, 256}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    CHUNK_CALLS.clear();
    std::vector<std::uint8_t> buf(c.len, 0);
    tavo::hash::detail::fill_bytes_with(buf, counting_getentropy);
    EXPECT_EQ(CHUNK_CALLS, c.calls);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 0xab; }));
  }
}

TEST(RandomSource, RandomDeviceWhenGetentropyIsAbsent) {
  std::vector<std::uint8_t> a(600, 0), b(600, 0);
  // A null function pointer selects the random-device path.
  tavo::hash::detail::fill_bytes_with(a, nullptr);
  tavo::hash::detail::fill_bytes_with(b, nullptr);
  // 600 random bytes: a zero run of 64 or two equal draws is not chance but a buffer left alone.
  EXPECT_NE(a, b);
  for (std::size_t i = 0; i + 64 <= a.size(); i += 64)
    EXPECT_FALSE(
        std::all_of(a.begin() + i, a.begin() + i + 64, [](std::uint8_t x) { return x == 0; }))
        << "offset " << i;
}

TEST(ThreadKeys, DrawnOncePerThreadAndDifferentAcrossThreads) {
  tavo::hash::Keys& mine = tavo::hash::thread_keys();
  EXPECT_EQ(&tavo::hash::thread_keys(), &mine);
  // A copy, since `mine` refers to the live pair and would follow a later change to it.
  const tavo::hash::Keys before = mine;
  tavo::hash::Keys a{}, b{};
  std::thread ta([&] { a = tavo::hash::thread_keys(); });
  std::thread tb([&] { b = tavo::hash::thread_keys(); });
  ta.join();
  tb.join();
  EXPECT_TRUE(a.k0 != b.k0 || a.k1 != b.k1);
  EXPECT_TRUE(a.k0 != before.k0 || a.k1 != before.k1);
  // Other threads leave this thread's pair alone.
  EXPECT_EQ(tavo::hash::thread_keys().k0, before.k0);
  EXPECT_EQ(tavo::hash::thread_keys().k1, before.k1);
}

TEST(RandomState, EachMapGetsItsOwnKeys) {
  // Taken by value before the states exist. Constructing a state raises the thread's k0 by one and
  // leaves k1 alone, so two states account for the + 2, and s1, built first, holds the pair as it
  // stood here.
  const tavo::hash::Keys start = tavo::hash::thread_keys();
  const tavo::hash::RandomState s1, s2;
  EXPECT_EQ(tavo::hash::thread_keys().k0, start.k0 + 2);
  EXPECT_EQ(tavo::hash::thread_keys().k1, start.k1);
  EXPECT_NE(s1.hash_one("key", 3), s2.hash_one("key", 3));
  // A state's hashers agree with each other and with SipHash-1-3 under the state's keys.
  tavo::hash::SipHasher13 reference(start.k0, start.k1);
  reference.write("key", 3);
  EXPECT_EQ(s1.hash_one("key", 3), reference.finish());
  tavo::hash::DefaultHasher h = s1.build_hasher();
  // Splitting "key" into "k" and "ey" must not change the hash: only the byte sequence counts, not
  // the boundaries between writes.
  h.write("k", 1);
  h.write("ey", 2);
  EXPECT_EQ(h.finish(), reference.finish());
  EXPECT_EQ(debug_of(s1), "RandomState { .. }");
}

TEST(DefaultHasher, FixedKeysInEveryProcess) {
  tavo::hash::DefaultHasher ours;
  ours.write("tavo", 4);
  // The child hashes in a separate process, so equal results rule out per-process seeding; the
  // comparison with zero keys below pins down which fixed keys are used.
  const Outcome o = run_program("random_source", "default_hash");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, std::to_string(ours.finish()) + "\n");
  tavo::hash::SipHasher13 zero_keys(0, 0);
  zero_keys.write("tavo", 4);
  EXPECT_EQ(ours.finish(), zero_keys.finish());
}

TEST(DefaultHasher, DebugForm) {
  // Nothing has been written, so length, tail and ntail are 0. The text is compared exactly,
  // including the field order v0, v2, v1, v3.
  EXPECT_EQ(debug_of(tavo::hash::DefaultHasher()),
            "DefaultHasher(SipHasher13 { hasher: Hasher { k0: 0, k1: 0, length: 0, state: State { "
            "v0: 8317987319222330741, v2: 7816392313619706465, v1: 7237128888997146477, v3: "
            "8387220255154660723 }, tail: 0, ntail: 0, _marker: PhantomData<Sip13Rounds> } })");
}

} // namespace
