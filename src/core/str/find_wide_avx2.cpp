// The AVX2 form of the wide substring filter: the loop of find_wide_vector.hpp over 32-byte
// lanes. This file is compiled with -mavx2 and is only called on processors that have it.
#if defined(__x86_64__)
#include "core/str/find_wide_vector.hpp"

namespace tavo::inline TAVO_ABI::str::pattern::detail {

usize filter_avx2(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                  usize& resume) noexcept {
  return filter<dispatch::Avx2>(h, n, from, nd, m, resume);
}

} // namespace tavo::str::pattern::detail
#endif
