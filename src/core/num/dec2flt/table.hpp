// The tables of the float parser, generated from exact integers by tools/gen_dec2flt_tables.py
// (which also checks the exponent formula used with POW5_128).
#pragma once

#include <cstdint>

#include <tavo/num.hpp>

namespace tavo::inline TAVO_ABI::num::dec2flt::table {

// 10^e for MIN_E <= e <= MAX_E: 64-bit significand with its top bit set, rounded to nearest,
// and binary exponent (10^e ~ POWERS_F[i] * 2^POWERS_E[i], i = e - MIN_E).
inline constexpr std::int16_t MIN_E = -305;
inline constexpr std::int16_t MAX_E = 305;
inline constexpr usize N_POWERS = 611;
extern const std::uint64_t POWERS_F[N_POWERS];
extern const std::int16_t POWERS_E[N_POWERS];

// 5^q as 128 bits: declared with the common case that callers compile in, which reads it too.
using ::tavo::num::detail::N_POW5;
using ::tavo::num::detail::POW5_128;
using ::tavo::num::detail::POW5_MAX_Q;
using ::tavo::num::detail::POW5_MIN_Q;

} // namespace tavo::num::dec2flt::table
