// Splitting a binary float into its class and, for finite non-zero values, the significand,
// exponent and the rounding interval around it that the digit generators work from.
#pragma once

#include <bit>
#include <cstdint>

#include <tavo/fmt/core.hpp>

namespace tavo::inline TAVO_ABI::num::flt2dec {

// mant · 2^exp; every value strictly between (mant - minus) · 2^exp and (mant + plus) · 2^exp
// reads back as it, and the ends too when `inclusive`.
struct Decoded {
  std::uint64_t mant;
  std::uint64_t minus;
  std::uint64_t plus;
  std::int16_t exp;
  bool inclusive;
  friend constexpr bool operator==(const Decoded&, const Decoded&) noexcept = default;
};

struct FullDecoded {
  enum class Kind : std::uint8_t { Nan, Infinite, Zero, Finite };
  Kind kind;
  Decoded finite; // meaningful for Finite only

  static constexpr FullDecoded nan() noexcept { return {Kind::Nan, {}}; }
  static constexpr FullDecoded infinite() noexcept { return {Kind::Infinite, {}}; }
  static constexpr FullDecoded zero() noexcept { return {Kind::Zero, {}}; }
  static constexpr FullDecoded of(const Decoded& d) noexcept { return {Kind::Finite, d}; }
  friend constexpr bool operator==(const FullDecoded& a, const FullDecoded& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::Finite || a.finite == b.finite);
  }
};

struct DecodeResult {
  bool negative;
  FullDecoded full;
};

namespace detail {
template <int FRAC_BITS, int EXP_BITS, int BIAS, class Bits>
constexpr DecodeResult decode_bits(Bits bits) noexcept {
  constexpr Bits SIGN = Bits(1) << (FRAC_BITS + EXP_BITS);
  constexpr Bits FRAC_MASK = (Bits(1) << FRAC_BITS) - 1;
  constexpr std::uint64_t EXP_MAX = (std::uint64_t(1) << EXP_BITS) - 1;
  constexpr std::uint64_t HIDDEN = std::uint64_t(1) << FRAC_BITS;
  bool negative = (bits & SIGN) != 0;
  std::uint64_t frac = bits & FRAC_MASK;
  std::uint64_t e = (bits >> FRAC_BITS) & EXP_MAX;
  if ((bits & ~SIGN) == 0) return {negative, FullDecoded::zero()};
  if (e == EXP_MAX) return {negative, frac == 0 ? FullDecoded::infinite() : FullDecoded::nan()};
  if (e == 0) {
    // Subnormal: neighbours at mant ± 2 (the significand is doubled to keep the exponent).
    std::uint64_t m = frac << 1;
    return {negative, FullDecoded::of({m, 1, 1, static_cast<std::int16_t>(-BIAS), (m & 1) == 0})};
  }
  std::uint64_t m = frac + HIDDEN;
  auto exp = static_cast<std::int16_t>(static_cast<int>(e) - BIAS);
  bool even = (m & 1) == 0;
  if (m == HIDDEN) {
    // The gap below a power of two is half the gap above it.
    return {negative, FullDecoded::of({m << 2, 1, 2, static_cast<std::int16_t>(exp - 2), even})};
  }
  return {negative, FullDecoded::of({m << 1, 1, 1, static_cast<std::int16_t>(exp - 1), even})};
}
} // namespace detail

constexpr DecodeResult decode(double v) noexcept {
  return detail::decode_bits<52, 11, 1075>(std::bit_cast<std::uint64_t>(v));
}
constexpr DecodeResult decode(float v) noexcept {
  return detail::decode_bits<23, 8, 150>(std::bit_cast<std::uint32_t>(v));
}

fmt::Result fmt_debug(const Decoded& d, fmt::Formatter& f);
fmt::Result fmt_debug(const FullDecoded& d, fmt::Formatter& f);

} // namespace tavo::num::flt2dec
