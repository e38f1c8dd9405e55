// Wider UTF-8 validation for x86-64, with exactly the portable loop's results:
// - sse2 (always present): ASCII runs skipped 64 bytes per step, sequences checked one by one;
// - avx2: every byte checked 64 at a time with the nibble lookup tables of Keiser and Lemire
//   ("Validating UTF-8 in less than one instruction per byte", 2021). The vector loop only
//   says whether a block is clean; from the first block that is not, and for the tail, the
//   scalar loop runs from the last character boundary before it, so error positions and
//   lengths come from one place.
#include <cstring>

#include "core/str/utf8_impl.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavo::inline TAVO_ABI::str::detail {

namespace {

// Validates [from, len) of v with the portable loop, `from` being a character boundary after
// which nothing has been checked, and reports positions relative to v.
std::optional<Utf8Error> finish_scalar(const std::uint8_t* v, usize len, usize from) noexcept {
  // Back up to the lead byte of the character that contains `from`.
  while (from > 0 && is_continuation_byte(v[from])) --from;
  if (auto e = validate_portable(v + from, len - from))
    return Utf8Error(from + e->valid_up_to(), e->error_len());
  return std::nullopt;
}

#if defined(__x86_64__)

std::optional<Utf8Error> validate_sse2(const std::uint8_t* v, usize len) noexcept {
  usize index = 0;
  while (index < len) {
    if (v[index] >= 0x80) {
      if (auto e = check_sequence(v, len, index, index)) return e;
      continue;
    }
    while (index + 64 <= len) {
      const __m128i* p = reinterpret_cast<const __m128i*>(v + index);
      __m128i a = _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
      __m128i b = _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
      if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
      index += 64;
    }
    while (index + 16 <= len) {
      int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + index)));
      if (m) {
        index += static_cast<usize>(__builtin_ctz(static_cast<unsigned>(m)));
        break;
      }
      index += 16;
    }
    while (index < len && v[index] < 0x80) ++index;
  }
  return std::nullopt;
}

#define TAVO_AVX2 __attribute__((target("avx2")))

// Error classes of a byte pair (previous byte, this byte), one bit each.
constexpr std::uint8_t TOO_SHORT = 1 << 0;  // lead, then no continuation
constexpr std::uint8_t TOO_LONG = 1 << 1;   // ASCII, then a continuation
constexpr std::uint8_t OVERLONG_3 = 1 << 2; // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;  // F4 90..BF, F5..FF
constexpr std::uint8_t SURROGATE = 1 << 4;  // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5; // C0, C1
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;
constexpr std::uint8_t OVERLONG_4 = 1 << 6; // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;  // continuation, continuation
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

TAVO_AVX2 inline __m256i table16(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3,
                                 std::uint8_t t4, std::uint8_t t5, std::uint8_t t6, std::uint8_t t7,
                                 std::uint8_t t8, std::uint8_t t9, std::uint8_t t10,
                                 std::uint8_t t11, std::uint8_t t12, std::uint8_t t13,
                                 std::uint8_t t14, std::uint8_t t15) {
  return _mm256_setr_epi8(char(t0), char(t1), char(t2), char(t3), char(t4), char(t5), char(t6),
                          char(t7), char(t8), char(t9), char(t10), char(t11), char(t12), char(t13),
                          char(t14), char(t15), char(t0), char(t1), char(t2), char(t3), char(t4),
                          char(t5), char(t6), char(t7), char(t8), char(t9), char(t10), char(t11),
                          char(t12), char(t13), char(t14), char(t15));
}

// The 32 bytes ending N bytes before `input` starts (the tail of `prev` then `input`).
template <int N>
TAVO_AVX2 inline __m256i prev_bytes(__m256i input, __m256i prev) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

struct Tables {
  __m256i byte_1_high, byte_1_low, byte_2_high, nibble, incomplete_max;
};

TAVO_AVX2 inline Tables make_tables() {
  constexpr std::uint8_t L = TOO_LARGE | TOO_LARGE_1000;
  constexpr std::uint8_t C2 = TOO_LONG | OVERLONG_2 | TWO_CONTS;
  return {
      table16(TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
              TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS, TOO_SHORT | OVERLONG_2, TOO_SHORT,
              TOO_SHORT | OVERLONG_3 | SURROGATE, TOO_SHORT | L | OVERLONG_4),
      table16(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY,
              CARRY | TOO_LARGE, CARRY | L, CARRY | L, CARRY | L, CARRY | L, CARRY | L, CARRY | L,
              CARRY | L, CARRY | L, CARRY | L | SURROGATE, CARRY | L, CARRY | L),
      table16(TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
              TOO_SHORT, C2 | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4, C2 | OVERLONG_3 | TOO_LARGE,
              C2 | SURROGATE | TOO_LARGE, C2 | SURROGATE | TOO_LARGE, TOO_SHORT, TOO_SHORT,
              TOO_SHORT, TOO_SHORT),
      _mm256_set1_epi8(0x0F),
      // A lead byte among the last three that its block cannot complete.
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1), char(0xE0 - 1),
                       char(0xC0 - 1)),
  };
}

// Nonzero bytes where the 32 bytes of `input`, after the 32 of `prev`, are not UTF-8.
TAVO_AVX2 inline __m256i check_block(const Tables& t, __m256i input, __m256i prev) {
  __m256i prev1 = prev_bytes<1>(input, prev);
  __m256i b1h =
      _mm256_shuffle_epi8(t.byte_1_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), t.nibble));
  __m256i b1l = _mm256_shuffle_epi8(t.byte_1_low, _mm256_and_si256(prev1, t.nibble));
  __m256i b2h =
      _mm256_shuffle_epi8(t.byte_2_high, _mm256_and_si256(_mm256_srli_epi16(input, 4), t.nibble));
  __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
  // Third and fourth bytes must be continuations (the TWO_CONTS bit says they are).
  __m256i prev2 = prev_bytes<2>(input, prev);
  __m256i prev3 = prev_bytes<3>(input, prev);
  __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
  __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
  __m256i must23 = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
  return _mm256_xor_si256(must23, special);
}

TAVO_AVX2 std::optional<Utf8Error> validate_avx2(const std::uint8_t* v, usize len) noexcept {
  const Tables t = make_tables();
  __m256i prev = _mm256_setzero_si256();
  __m256i prev_incomplete = _mm256_setzero_si256();
  usize i = 0;
  for (; i + 64 <= len; i += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + i + 32));
    __m256i error;
    if (!_mm256_movemask_epi8(_mm256_or_si256(a, b))) {
      error = prev_incomplete;
      prev_incomplete = _mm256_setzero_si256();
    } else {
      error = _mm256_or_si256(check_block(t, a, prev), check_block(t, b, a));
      prev_incomplete = _mm256_subs_epu8(b, t.incomplete_max);
    }
    prev = b;
    if (!_mm256_testz_si256(error, error)) return finish_scalar(v, len, i == 0 ? 0 : i - 1);
  }
  if (i == len && _mm256_testz_si256(prev_incomplete, prev_incomplete)) return std::nullopt;
  return finish_scalar(v, len, i == 0 ? 0 : i - 1);
}

#endif

constexpr dispatch::Variant<ValidateFn> VARIANTS[] = {
    {"portable", dispatch::Level::Portable, validate_portable},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, validate_sse2},
    {"avx2", dispatch::Level::Avx2, validate_avx2},
#endif
};

} // namespace

std::span<const dispatch::Variant<ValidateFn>> utf8_variants() noexcept {
  return VARIANTS;
}

} // namespace tavo::str::detail
