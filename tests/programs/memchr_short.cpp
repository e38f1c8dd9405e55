// Short byte searches over texts that end exactly where their heap block does, for a memory
// checker to watch (tests/CMakeLists.txt runs it under Valgrind). Built twice: as a user's
// program gets the inline search by default (prog_memchr_short), and with TAVO_EXACT_READS
// (prog_memchr_short_exact). Exits 1 if an answer is wrong. Texts of up to 64 bytes never
// leave the inline search; the out-of-line entry points it falls back on beyond that are plain
// loops here, so that the program needs no library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <tavo/memchr.hpp>

// The detection checks of tests/CMakeLists.txt compile this file alone, under each compiler and
// sanitizer, and say which form the header must have chosen.
#if defined(TAVO_EXPECT_EXACT_READS)
static_assert(tavo::memchr::detail::EXACT_READS == bool(TAVO_EXPECT_EXACT_READS),
              "memchr.hpp chose the wrong form of the short search");
#endif

namespace tavo::memchr::detail {
usize memchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  for (usize i = 0; i < len; ++i)
    if (text[i] == x) return i;
  return NONE;
}
usize memrchr_index(std::uint8_t x, const std::uint8_t* text, usize len) noexcept {
  for (usize i = len; i-- > 0;)
    if (text[i] == x) return i;
  return NONE;
}
} // namespace tavo::memchr::detail

namespace {
std::optional<std::size_t> naive_fw(std::uint8_t x, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] == x) return i;
  return std::nullopt;
}
std::optional<std::size_t> naive_bw(std::uint8_t x, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = n; i-- > 0;)
    if (p[i] == x) return i;
  return std::nullopt;
}
} // namespace

int main() {
  int wrong = 0;
  for (std::size_t len = 1; len <= 64; ++len)
    for (std::size_t off = 0; off < 16; ++off)
      for (std::size_t spot = 0; spot <= len; ++spot) {
        // The text is the block's last len bytes; spot == len puts no match in it.
        auto* block = static_cast<std::uint8_t*>(std::malloc(off + len));
        if (block == nullptr) return 2;
        std::memset(block, 'x', off);
        std::uint8_t* text = block + off;
        std::memset(text, 'a', len);
        if (spot < len) text[spot] = 'x';
        if (tavo::memchr::memchr('x', text, len) != naive_fw('x', text, len) ||
            tavo::memchr::memrchr('x', text, len) != naive_bw('x', text, len)) {
          std::printf("wrong: len %zu offset %zu spot %zu\n", len, off, spot);
          ++wrong;
        }
        std::free(block);
      }
  std::printf("exact reads: %s\n", tavo::memchr::detail::EXACT_READS ? "yes" : "no");
  return wrong == 0 ? 0 : 1;
}
