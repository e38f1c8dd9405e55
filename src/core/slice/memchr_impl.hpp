// The byte-search variants side by side: the portable word-at-a-time scan and the wider vector
// scans for x86-64. The public entry points pick one once; tests run every variant against the
// portable one.
#pragma once

#include <span>

#include <tavo/memchr.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::memchr::detail {

// The variants answer an index, or NONE.
using SearchFn = usize (*)(std::uint8_t, const std::uint8_t*, usize) noexcept;

usize memchr_portable(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;
usize memrchr_portable(std::uint8_t x, const std::uint8_t* text, usize len) noexcept;

// Every variant of each direction compiled into this build, the portable one first.
TAVO_API std::span<const dispatch::Variant<SearchFn>> forward_variants() noexcept;
TAVO_API std::span<const dispatch::Variant<SearchFn>> backward_variants() noexcept;

} // namespace tavo::memchr::detail
