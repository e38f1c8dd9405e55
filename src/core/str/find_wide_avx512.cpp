// The AVX-512 form of the wide substring filter: the loop of find_wide_vector.hpp over 64-byte
// lanes, its compares combined in mask registers. This file is compiled for AVX-512 F/BW/VL and
// is only called on processors that have them.
#if defined(__x86_64__)
#include "core/str/find_wide_vector.hpp"

namespace tavo::inline TAVO_ABI::str::pattern::detail {

usize filter_avx512(const std::uint8_t* h, usize n, usize from, const std::uint8_t* nd, usize m,
                    usize& resume) noexcept {
  return filter<dispatch::Avx512>(h, n, from, nd, m, resume);
}

} // namespace tavo::str::pattern::detail
#endif
