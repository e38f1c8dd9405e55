// The table of wide substring filters (see find_wide.hpp): the SSE2 form here, the AVX2 and
// AVX-512 forms in find_wide_avx2.cpp and find_wide_avx512.cpp, all instances of the loop in
// find_wide_vector.hpp.
#include "core/str/find_wide.hpp"

#if defined(__x86_64__)
#include "core/str/find_wide_vector.hpp"
#endif

namespace tavo::inline TAVO_ABI::str::pattern::detail {

#if defined(__x86_64__)
usize filter_sse2(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                  usize& resume) noexcept {
  return filter<dispatch::Sse2>(h, n, from, nd, m, resume);
}
#endif

namespace {

#if defined(__x86_64__)
template <usize (*F)(const std::uint8_t*, usize, usize, const std::uint8_t*, usize,
                     usize&) noexcept>
std::optional<usize> as_optional(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd,
                                 usize m, usize& resume) noexcept {
  usize i = F(h, n, from, nd, m, resume);
  if (i == FILTER_NONE) return std::nullopt;
  return i;
}
#endif

// Hands the whole search to Two-Way.
std::optional<usize> no_filter(const std::uint8_t*, usize, usize from, const std::uint8_t*, usize,
                               usize& resume) noexcept {
  resume = from;
  return std::nullopt;
}

constexpr dispatch::Variant<WideFind> VARIANTS[] = {
    {"two-way", dispatch::Level::Portable, no_filter},
#if defined(__x86_64__)
    {"sse2", dispatch::Level::Sse2, as_optional<filter_sse2>},
    {"avx2", dispatch::Level::Avx2, as_optional<filter_avx2>},
    {"avx512", dispatch::Level::Avx512, as_optional<filter_avx512>},
#endif
};
} // namespace

std::span<const dispatch::Variant<WideFind>> wide_variants() noexcept {
  return VARIANTS;
}

namespace {
constinit dispatch::Dispatch<WideFind> CHOSEN{wide_variants};
} // namespace

WideFind wide_find() noexcept {
  return CHOSEN.get();
}
void set_wide_find(WideFind f) noexcept {
  CHOSEN.set(f);
}

} // namespace tavo::str::pattern::detail
