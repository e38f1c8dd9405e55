// The wide forward substring filter: compares the needle's first and last bytes at 16, 32 or 64
// positions at once and verifies the candidates, giving up (so the caller continues with
// Two-Way from where it stopped) once verification costs more than a few times the distance
// scanned, which keeps the search linear. The results are those of Two-Way: the leftmost match.
#pragma once

#include <optional>
#include <span>

#include <tavo/config.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::str::pattern::detail {

// The leftmost match starting in [from, hay_len - m]; or none with `resume` = hay_len (nothing
// there) or the position from which Two-Way must continue. Needs m >= 2 and from + m <= hay_len.
using WideFind = std::optional<usize> (*)(const std::uint8_t* hay, usize hay_len, usize from,
                                          const std::uint8_t* needle, usize m,
                                          usize& resume) noexcept;

// Every variant compiled in; the portable one filters nothing (Two-Way does all the work).
TAVO_API std::span<const dispatch::Variant<WideFind>> wide_variants() noexcept;
// The variant StrSearcher uses. Tests may pin another.
TAVO_API WideFind wide_find() noexcept;
TAVO_API void set_wide_find(WideFind f) noexcept;

} // namespace tavo::str::pattern::detail
