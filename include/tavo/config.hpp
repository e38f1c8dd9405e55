// layer: core
// Build-wide attributes and the small vocabulary every header shares.
#pragma once

#include <cstddef>
#include <cstdint>

// Everything is hidden by default (-fvisibility=hidden); the public API opts in.
#define TAVO_API __attribute__((visibility("default")))
// Failure paths stay out of line so the checks in hot code are a compare and a branch.
#define TAVO_COLD __attribute__((cold, noinline))

namespace tavo {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using usize = std::size_t;
using isize = std::ptrdiff_t;
using u128 = unsigned __int128;
using i128 = __int128;
} // namespace tavo
