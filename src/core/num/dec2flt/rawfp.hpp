// The raw operations on f32 and f64 that the parser needs: the exactly representable powers of
// ten, decoding into significand and exponent, classification and bit patterns; and rounding a
// big integer to a 64-bit extended float.
#pragma once

#include <bit>
#include <cstdint>

#include <tavo/num.hpp>
#include <tavo/panic.hpp>

#include "core/num/bignum.hpp"
#include "core/num/diy_float.hpp"

namespace tavo::inline TAVO_ABI::num::dec2flt::rawfp {

using bignum::Big32x40;
using diy_float::Fp;

// sig · 2^k.
struct Unpacked {
  std::uint64_t sig = 0;
  std::int16_t k = 0;
  friend bool operator==(const Unpacked&, const Unpacked&) = default;
};

enum class FpCategory : std::uint8_t { Nan, Infinite, Zero, Subnormal, Normal };

struct Decoded {
  std::uint64_t mantissa;
  std::int16_t exponent;
  std::int8_t sign;
  friend bool operator==(const Decoded&, const Decoded&) = default;
};

template <class F>
struct RawFloat;

namespace detail {
// The layout constants of an IEEE binary format and the operations defined by them.
template <class F, class B, int SIG, int EXP, int POW10_MAX>
struct RawFloatBase {
  using Bits = B;
  static constexpr int SIG_BITS = SIG; // stored fraction bits
  static constexpr int EXP_BITS = EXP;
  static constexpr int BIAS = (1 << (EXP - 1)) - 1;
  static constexpr int MIN_EXP = 1 - BIAS; // of normal values, leading bit at 2^MIN_EXP
  static constexpr int MAX_EXP = BIAS;
  static constexpr int DECODE_BIAS = BIAS + SIG; // exponent = field - DECODE_BIAS
  static constexpr B SIG_MASK = (B(1) << SIG) - 1;
  static constexpr B EXP_MASK = ((B(1) << EXP) - 1) << SIG;
  static constexpr B INF_BITS = EXP_MASK;
  static constexpr int MAX_POW10 = POW10_MAX; // largest exactly representable power of ten

  static constexpr B to_bits(F x) noexcept { return std::bit_cast<B>(x); }
  static constexpr F from_bits(B b) noexcept { return std::bit_cast<F>(b); }
  static F from_int(std::uint64_t n) noexcept { return static_cast<F>(n); }

  static Decoded integer_decode(F x) noexcept {
    B bits = to_bits(x);
    std::int8_t sign = (bits >> (SIG + EXP)) ? -1 : 1;
    int field = static_cast<int>((bits & EXP_MASK) >> SIG);
    std::uint64_t m = field == 0 ? std::uint64_t(bits & SIG_MASK) << 1
                                 : std::uint64_t(bits & SIG_MASK) | (std::uint64_t(1) << SIG);
    return {m, static_cast<std::int16_t>(field - DECODE_BIAS), sign};
  }
  static Unpacked unpack(F x) noexcept {
    Decoded d = integer_decode(x);
    return {d.mantissa, d.exponent};
  }
  static FpCategory classify(F x) noexcept {
    B bits = to_bits(x);
    B e = bits & EXP_MASK, m = bits & SIG_MASK;
    if (e == EXP_MASK) return m == 0 ? FpCategory::Infinite : FpCategory::Nan;
    if (e == 0) return m == 0 ? FpCategory::Zero : FpCategory::Subnormal;
    return FpCategory::Normal;
  }
};

// The exact powers of ten, shared with the common case that callers compile in.
inline constexpr const auto& F64_POW10 = ::tavo::num::detail::FloatFormat<double>::POW10;
inline constexpr const auto& F32_POW10 = ::tavo::num::detail::FloatFormat<float>::POW10;
} // namespace detail

template <>
struct RawFloat<double> : detail::RawFloatBase<double, std::uint64_t, 52, 11, 22> {
  static double short_fast_pow10(usize i, TAVO_CALLER_PARAMS) {
    if (i >= std::size(detail::F64_POW10))
      panicking::panic_bounds_check(i, std::size(detail::F64_POW10), TAVO_CALLER);
    return detail::F64_POW10[i];
  }
};
template <>
struct RawFloat<float> : detail::RawFloatBase<float, std::uint32_t, 23, 8, 10> {
  static float short_fast_pow10(usize i, TAVO_CALLER_PARAMS) {
    if (i >= std::size(detail::F32_POW10))
      panicking::panic_bounds_check(i, std::size(detail::F32_POW10), TAVO_CALLER);
    return detail::F32_POW10[i];
  }
};

// The non-zero big integer rounded to 64 significant bits, half to even.
Fp big_to_fp(const Big32x40& f);

} // namespace tavo::num::dec2flt::rawfp
