// The short byte search in the exact form a user chooses with TAVO_EXACT_READS (the build's
// sanitizers choose it by themselves): the same answers as the byte loop at every short length
// and alignment, and up to the edges of inaccessible pages. memchr_test.cpp covers the default
// form in this same program, so the two forms also show they can share one.
#define TAVO_EXACT_READS 1

#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

#include <tavo/memchr.hpp>

namespace {
using tavo::usize;
using Opt = std::optional<usize>;

static_assert(tavo::memchr::detail::EXACT_READS);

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

TEST(MemchrExact, ShortLengthsAtEveryAlignment) {
  alignas(64) std::uint8_t buf[128];
  for (usize len = 0; len <= 70; ++len)
    for (usize off = 0; off < 16; ++off)
      for (usize spot = 0; spot <= len; ++spot) {
        std::memset(buf, 'a', sizeof buf);
        std::uint8_t* p = buf + off;
        if (spot < len) p[spot] = 'x';
        if (spot + 3 < len) p[spot + 3] = 'x';
        // Matches just outside the text must not be found.
        if (off) p[-1] = 'x';
        p[len] = 'x';
        ASSERT_EQ(tavo::memchr::memchr('x', p, len), naive_fw('x', p, len)) << len << " " << off;
        ASSERT_EQ(tavo::memchr::memrchr('x', p, len), naive_bw('x', p, len)) << len << " " << off;
        // A zero byte is what the copy's padding holds: never a match outside the text.
        ASSERT_EQ(tavo::memchr::memchr(0, p, len), naive_fw(0, p, len)) << len;
        ASSERT_EQ(tavo::memchr::memrchr(0, p, len), naive_bw(0, p, len)) << len;
      }
}

// Texts flush with either end of a readable page between two inaccessible ones.
TEST(MemchrExact, TextsAtPageEdges) {
  const usize page = usize(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, 3 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* map = static_cast<std::uint8_t*>(m);
  ASSERT_EQ(mprotect(map + page, page, PROT_READ | PROT_WRITE), 0);
  for (usize len = 0; len <= 70; ++len)
    for (std::uint8_t* p : {map + page, map + 2 * page - len})
      for (usize spot : {len, usize(0), len / 2, len ? len - 1 : 0}) {
        std::memset(map + page, 'x', page);
        std::memset(p, 'a', len);
        if (spot < len) p[spot] = 'x';
        ASSERT_EQ(tavo::memchr::memchr('x', p, len), naive_fw('x', p, len)) << len;
        ASSERT_EQ(tavo::memchr::memrchr('x', p, len), naive_bw('x', p, len)) << len;
      }
  munmap(map, 3 * page);
}

} // namespace
