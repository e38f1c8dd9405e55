// The tables of the float parser, generated from exact integers by tools/gen_dec2flt_tables.py
// (which also checks the exponent formula used with POW5_128).
#pragma once

#include <cstdint>

#include <tavo/config.hpp>

namespace tavo::inline TAVO_ABI::num::dec2flt::table {

// 10^e for MIN_E <= e <= MAX_E: 64-bit significand with its top bit set, rounded to nearest,
// and binary exponent (10^e ~ POWERS_F[i] * 2^POWERS_E[i], i = e - MIN_E).
inline constexpr std::int16_t MIN_E = -305;
inline constexpr std::int16_t MAX_E = 305;
inline constexpr usize N_POWERS = 611;
extern const std::uint64_t POWERS_F[N_POWERS];
extern const std::int16_t POWERS_E[N_POWERS];

// 5^q for POW5_MIN_Q <= q <= POW5_MAX_Q scaled into [2^127, 2^128) and rounded down, as
// {high, low} halves: 5^q ~ POW5_128[q - POW5_MIN_Q] * 2^(((q * 217706) >> 16) - q - 127).
// The range covers every decimal exponent that a 64-bit significand can bring into f64 range.
inline constexpr int POW5_MIN_Q = -342;
inline constexpr int POW5_MAX_Q = 308;
inline constexpr usize N_POW5 = POW5_MAX_Q - POW5_MIN_Q + 1;
extern const std::uint64_t POW5_128[N_POW5][2];

} // namespace tavo::num::dec2flt::table
