// The table of UTF-8 validation variants for x86-64, with exactly the portable loop's results:
// - sse2 (always present): ASCII runs skipped 64 bytes per step, sequences checked one by one;
// - avx2, avx512: every byte checked a vector at a time by the scan of utf8_vector.hpp
//   (utf8_avx2.cpp, utf8_avx512.cpp); from the position where it stops, the scalar loop runs
//   from the last character boundary before it, so error positions and lengths come from one
//   place.
#include <cstring>

#include "core/str/utf8_impl.hpp"

#if defined(__x86_64__)
#include "core/str/utf8_vector.hpp"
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
  using S = dispatch::Sse2;
  usize index = 0;
  while (index < len) {
    if (v[index] >= 0x80) {
      if (auto e = check_sequence(v, len, index, index)) return e;
      continue;
    }
    while (index + 64 <= len) {
      const std::uint8_t* p = v + index;
      if (S::top_bits(S::or_(S::or_(S::loadu(p), S::loadu(p + 16)),
                             S::or_(S::loadu(p + 32), S::loadu(p + 48)))))
        break;
      index += 64;
    }
    while (index + 16 <= len) {
      if (std::uint64_t m = S::top_bits(S::loadu(v + index))) {
        index += usize(__builtin_ctzll(m));
        break;
      }
      index += 16;
    }
    while (index < len && v[index] < 0x80) ++index;
  }
  return std::nullopt;
}

// A vector scan, then the scalar loop from where it stopped.
template <usize (*Scan)(const std::uint8_t*, usize) noexcept>
std::optional<Utf8Error> validate_with(const std::uint8_t* v, usize len) noexcept {
  usize from = Scan(v, len);
  if (from == UTF8_CLEAN) return std::nullopt;
  return finish_scalar(v, len, from);
}

#endif

constexpr dispatch::Variant<ValidateFn> VARIANTS[] = {
    {"portable", dispatch::Level::Portable, validate_portable},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, validate_sse2},
    {"avx2", dispatch::Level::Avx2, validate_with<utf8_scan_avx2>},
    {"avx512", dispatch::Level::Avx512, validate_with<utf8_scan_avx512>},
#endif
};

} // namespace

std::span<const dispatch::Variant<ValidateFn>> utf8_variants() noexcept {
  return VARIANTS;
}

} // namespace tavo::str::detail
