// memchr/memrchr, every compiled variant, against a plain byte loop and glibc.
#include <cstring>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <tavo/memchr.hpp>

#include "core/slice/memchr_impl.hpp"
#include "support/variants.hpp"

namespace {
using tavo::usize;
using Opt = std::optional<usize>;

// Each variant with both directions (the two dispatch tables list the same variants), and the
// entry points that choose among them.
struct Variant {
  const char* name;
  tavo::memchr::detail::SearchFn forward, backward;
  tavo::dispatch::Level level;
  bool available() const { return tavo::dispatch::supports(level); }
};
const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = [] {
    auto fw = tavo::memchr::detail::forward_variants();
    auto bw = tavo::memchr::detail::backward_variants();
    std::vector<Variant> out;
    for (usize i = 0; i < fw.size() && i < bw.size(); ++i)
      out.push_back({fw[i].name, fw[i].fn, bw[i].fn, fw[i].level});
    // The out-of-line entry points, which callers reach for long texts (or when the inline path
    // is not inlined), with their own short-text path.
    out.push_back({"entry", tavo::memchr::detail::memchr_index, tavo::memchr::detail::memrchr_index,
                   tavo::dispatch::Level::Portable});
    return out;
  }();
  return all;
}

TEST(Memchr, BothDirectionsListTheSameVariants) {
  auto fw = tavo::memchr::detail::forward_variants();
  auto bw = tavo::memchr::detail::backward_variants();
  ASSERT_EQ(fw.size(), bw.size());
  for (usize i = 0; i < fw.size(); ++i) {
    EXPECT_STREQ(fw[i].name, bw[i].name);
    EXPECT_EQ(fw[i].level, bw[i].level);
  }
}

// One test per variant; a variant this processor cannot run is skipped, saying so.
class MemchrVariant : public ::testing::TestWithParam<usize> {
 protected:
  void SetUp() override { TAVO_SKIP_UNLESS_AVAILABLE(v()); }
  static const Variant& v() { return variants()[GetParam()]; }
};
INSTANTIATE_TEST_SUITE_P(Table, MemchrVariant, tavo::test::variant_indices(variants().size()),
                         tavo::test::variant_names(variants));

// A variant's answer as an optional.
template <class F>
Opt call(F f, std::uint8_t x, const std::uint8_t* p, usize n) {
  usize i = f(x, p, n);
  if (i == tavo::memchr::detail::NONE) return std::nullopt;
  return i;
}

Opt naive_fw(std::uint8_t x, const std::uint8_t* p, usize n) {
  for (usize i = 0; i < n; ++i)
    if (p[i] == x) return i;
  return std::nullopt;
}
Opt naive_bw(std::uint8_t x, const std::uint8_t* p, usize n) {
  for (usize i = n; i-- > 0;)
    if (p[i] == x) return i;
  return std::nullopt;
}

// Lengths around the word, pair and vector widths, and around the length from which a variant
// takes a wider loop, at every alignment, with the byte placed first, last, in the middle, twice,
// or absent.
TEST_P(MemchrVariant, AtEveryAlignmentAndLength) {
  const Variant& v = this->v();
  static std::uint8_t buf[2700];
  const usize lengths[] = {0,    1,    7,    8,    15,   16,   17,   31,   32,   33,
                           63,   64,   65,   127,  128,  129,  200,  511,  1023, 2047,
                           2048, 2049, 2111, 2112, 2175, 2239, 2303, 2350, 2559};
  for (usize len : lengths) {
    for (usize off = 0; off < 64; ++off) {
      std::uint8_t* p = buf + off;
      std::vector<usize> spots = {len / 2};
      if (len) spots.insert(spots.end(), {0, len - 1, len / 3});
      for (usize spot : spots) {
        for (int twice = 0; twice < 2; ++twice) {
          std::memset(buf, 'a', sizeof buf);
          if (spot < len) p[spot] = 'x';
          if (twice && len) p[(spot + len / 4 + 1) % len] = 'x';
          // Matches just outside the text must not be found.
          if (off) p[-1] = 'x';
          p[len] = 'x';
          ASSERT_EQ(call(v.forward, 'x', p, len), naive_fw('x', p, len)) << len << " " << off;
          ASSERT_EQ(call(v.backward, 'x', p, len), naive_bw('x', p, len)) << len << " " << off;
        }
      }
    }
  }
}

// The public entry points search short texts themselves.
TEST(Memchr, PublicFormsAtShortLengths) {
  alignas(64) std::uint8_t buf[128];
  for (usize len = 0; len <= 70; ++len)
    for (usize off = 0; off < 16; ++off)
      for (usize spot = 0; spot <= len; ++spot) {
        std::memset(buf, 'a', sizeof buf);
        std::uint8_t* p = buf + off;
        if (spot < len) p[spot] = 'x';
        if (spot + 3 < len) p[spot + 3] = 'x';
        if (off) p[-1] = 'x';
        p[len] = 'x';
        ASSERT_EQ(tavo::memchr::memchr('x', p, len), naive_fw('x', p, len)) << len << " " << off;
        ASSERT_EQ(tavo::memchr::memrchr('x', p, len), naive_bw('x', p, len)) << len << " " << off;
        // 0x80 and 0x00 bytes are where a word test could carry wrongly.
        p[spot < len ? spot : 0] = 0x80;
        ASSERT_EQ(tavo::memchr::memchr(0x80, p, len), naive_fw(0x80, p, len)) << len;
        ASSERT_EQ(tavo::memchr::memrchr(0x00, p, len), naive_bw(0x00, p, len)) << len;
        ASSERT_EQ(tavo::memchr::memrchr(0x80, p, len), naive_bw(0x80, p, len)) << len;
      }
}

TEST(Memchr, RandomTextsAgainstGlibc) {
  std::mt19937_64 rng(7);
  std::vector<std::uint8_t> text(3000);
  for (int round = 0; round < 300; ++round) {
    usize len = rng() % text.size();
    usize off = rng() % 16;
    int alpha = 1 + int(rng() % 40);
    for (auto& b : text) b = std::uint8_t(200 + rng() % alpha);
    std::uint8_t x = std::uint8_t(200 + rng() % (alpha + 2));
    const std::uint8_t* p = text.data() + off;
    usize n = len > text.size() - off ? text.size() - off : len;
    auto* g = static_cast<const std::uint8_t*>(std::memchr(p, x, n));
    Opt expect = g ? Opt(usize(g - p)) : std::nullopt;
    EXPECT_EQ(tavo::memchr::memchr(x, p, n), expect);
    EXPECT_EQ(tavo::memchr::memrchr(x, p, n), naive_bw(x, p, n));
  }
}

TEST_P(MemchrVariant, RandomTextsAgainstGlibc) {
  std::mt19937_64 rng(7);
  std::vector<std::uint8_t> text(3000);
  for (int round = 0; round < 300; ++round) {
    usize len = rng() % text.size();
    usize off = rng() % 16;
    int alpha = 1 + int(rng() % 40);
    for (auto& b : text) b = std::uint8_t(200 + rng() % alpha);
    std::uint8_t x = std::uint8_t(200 + rng() % (alpha + 2));
    const std::uint8_t* p = text.data() + off;
    usize n = len > text.size() - off ? text.size() - off : len;
    auto* g = static_cast<const std::uint8_t*>(std::memchr(p, x, n));
    Opt expect = g ? Opt(usize(g - p)) : std::nullopt;
    EXPECT_EQ(call(v().forward, x, p, n), expect);
    EXPECT_EQ(call(v().backward, x, p, n), naive_bw(x, p, n));
  }
}

TEST(Memchr, SpanForms) {
  const std::uint8_t t[] = {1, 2, 3, 2, 1};
  EXPECT_EQ(tavo::memchr::memchr(2, std::span(t)), Opt(1));
  EXPECT_EQ(tavo::memchr::memrchr(2, std::span(t)), Opt(3));
  EXPECT_EQ(tavo::memchr::memchr(9, std::span(t)), std::nullopt);
  EXPECT_EQ(tavo::memchr::memrchr(1, std::span<const std::uint8_t>()), std::nullopt);
}

// A readable page between two inaccessible ones: a search that reads one byte outside the pages
// its text lies in faults. Texts start at the first byte of the page or end at its last, for
// every length a short or vector path handles differently.
class GuardedPage : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = usize(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 3 * page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    map_ = static_cast<std::uint8_t*>(m);
    ASSERT_EQ(mprotect(map_ + page_, page_, PROT_READ | PROT_WRITE), 0);
  }
  void TearDown() override {
    if (map_) munmap(map_, 3 * page_);
  }
  std::uint8_t* page() const { return map_ + page_; }

  usize page_ = 0;
  std::uint8_t* map_ = nullptr;
};

// The guarded page for each variant.
class GuardedPageVariant : public GuardedPage, public ::testing::WithParamInterface<usize> {
 protected:
  void SetUp() override {
    TAVO_SKIP_UNLESS_AVAILABLE(v());
    GuardedPage::SetUp();
  }
  static const Variant& v() { return variants()[GetParam()]; }
};
INSTANTIATE_TEST_SUITE_P(Table, GuardedPageVariant, tavo::test::variant_indices(variants().size()),
                         tavo::test::variant_names(variants));

TEST_F(GuardedPage, NoReadOutsideThePagesOfTheText) {
  for (usize len = 0; len <= 300; len += len < 80 ? 1 : 37) {
    for (usize gap = 0; gap < 3; ++gap) {
      // Flush with the page's start, then with its end (gap bytes away from the guard).
      for (std::uint8_t* p : {page() + gap, page() + page_ - gap - len}) {
        for (usize spot : {len, usize(0), len / 2, len ? len - 1 : 0}) {
          std::memset(page(), 'x', page_);
          std::memset(p, 'a', len);
          if (spot < len) p[spot] = 'x';
          SCOPED_TRACE(testing::Message() << "len " << len << " gap " << gap << " spot " << spot
                                          << " at " << (p - page()));
          Opt fw = naive_fw('x', p, len), bw = naive_bw('x', p, len);
          ASSERT_EQ(tavo::memchr::memchr('x', p, len), fw);
          ASSERT_EQ(tavo::memchr::memrchr('x', p, len), bw);
        }
      }
    }
  }
}

TEST_P(GuardedPageVariant, NoReadOutsideThePagesOfTheText) {
  for (usize len = 0; len <= 2500; len += len < 80 ? 1 : len < 2000 ? 37 : 11) {
    for (usize gap = 0; gap < 3; ++gap) {
      for (std::uint8_t* p : {page() + gap, page() + page_ - gap - len}) {
        for (usize spot : {len, usize(0), len / 2, len ? len - 1 : 0}) {
          std::memset(page(), 'x', page_);
          std::memset(p, 'a', len);
          if (spot < len) p[spot] = 'x';
          SCOPED_TRACE(testing::Message() << "len " << len << " gap " << gap << " spot " << spot
                                          << " at " << (p - page()));
          ASSERT_EQ(call(v().forward, 'x', p, len), naive_fw('x', p, len));
          ASSERT_EQ(call(v().backward, 'x', p, len), naive_bw('x', p, len));
        }
      }
    }
  }
}

// The inline search reads only the text's bytes exactly when the build checks memory accesses
// (the build's flags are the oracle): under a sanitizer, a read past the text is reported as an
// overflow, or as a use of freed memory, in every program that searches a short text.
TEST(Memchr, ExactReadsUnderEveryMemoryChecker) {
  EXPECT_EQ(tavo::memchr::detail::EXACT_READS, bool(TAVO_TEST_MEMORY_CHECKER));
}

// Texts that end where their heap block does, for the address sanitizer to watch: with the
// exact reads it chooses, no byte past the block is read.
TEST(Memchr, TextsEndingWithTheirHeapBlock) {
  for (usize len = 1; len <= 70; ++len)
    for (usize off = 0; off < 16; ++off) {
      std::vector<std::uint8_t> block(off + len, 'a');
      std::uint8_t* p = block.data() + off;
      for (usize spot : {len, usize(0), len / 2, len - 1}) {
        if (spot < len) p[spot] = 'x';
        ASSERT_EQ(tavo::memchr::memchr('x', p, len), naive_fw('x', p, len)) << len << " " << off;
        ASSERT_EQ(tavo::memchr::memrchr('x', p, len), naive_bw('x', p, len)) << len << " " << off;
        if (spot < len) p[spot] = 'a';
      }
    }
}

// An empty text is never read, whatever its pointer.
TEST_F(GuardedPage, EmptyTextIsNotRead) {
  const std::uint8_t* pointers[] = {nullptr, map_, map_ + 2 * page_};
  for (const std::uint8_t* p : pointers) {
    EXPECT_EQ(tavo::memchr::memchr('x', p, 0), std::nullopt);
    EXPECT_EQ(tavo::memchr::memrchr('x', p, 0), std::nullopt);
  }
}

TEST_P(GuardedPageVariant, EmptyTextIsNotRead) {
  const std::uint8_t* pointers[] = {nullptr, map_, map_ + 2 * page_};
  for (const std::uint8_t* p : pointers) {
    EXPECT_EQ(call(v().forward, 'x', p, 0), std::nullopt);
    EXPECT_EQ(call(v().backward, 'x', p, 0), std::nullopt);
  }
}

} // namespace
