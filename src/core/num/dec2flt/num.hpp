// Exact arithmetic helpers on big integers for the float parser: decimal digits to a big
// integer, bit extraction, and the comparison of the dropped bits with half a unit.
#pragma once

#include <compare>
#include <cstdint>

#include "core/num/bignum.hpp"

namespace tavo::inline TAVO_ABI::num::dec2flt::num {

using bignum::Big32x40;

// The digits of both parts as one integer.
Big32x40 digits_to_big(Str integral, Str fractional);
// The value of a big integer below 2^64.
std::uint64_t to_u64(const Big32x40& x);
// Bits start..end (end exclusive) of x, the highest first, as an integer.
std::uint64_t get_bits(const Big32x40& x, usize start, usize end);
// The bits below bit `ones_place` against half a unit in that place.
std::strong_ordering compare_with_half_ulp(const Big32x40& f, usize ones_place);

} // namespace tavo::num::dec2flt::num
