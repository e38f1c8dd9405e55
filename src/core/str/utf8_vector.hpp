// UTF-8 validation over vectors, written once over the vector width: S is a lane type of
// core/dispatch/lanes.hpp with byte shuffles (Avx2 in utf8_avx2.cpp, Avx512 in utf8_avx512.cpp).
// Every byte is checked a vector at a time with the nibble lookup tables of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte", 2021). The loop only says whether
// the text is clean, or from where the scalar loop of utf8_simd.cpp must take over; so error
// positions and lengths come from one place.
//
// Everything here has internal linkage: this header is compiled for AVX2 and AVX-512, and no
// inline function of external linkage may be emitted there, since the linker could then pick
// that copy for processors without them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dispatch/lanes.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::str::detail {

// The per-processor scans, defined in utf8_avx2.cpp and utf8_avx512.cpp: UTF8_CLEAN when the
// text is valid UTF-8, or a position at or before the first fault from which the scalar loop,
// backed up to a character boundary, validates the rest.
std::size_t utf8_scan_avx2(const std::uint8_t* v, std::size_t len) noexcept;
std::size_t utf8_scan_avx512(const std::uint8_t* v, std::size_t len) noexcept;

namespace {

constexpr std::size_t UTF8_CLEAN = ~std::size_t(0);

// Error classes of a byte pair (previous byte, this byte), one bit each.
constexpr std::uint8_t TOO_SHORT = 1 << 0;  // lead, then no continuation
constexpr std::uint8_t TOO_LONG = 1 << 1;   // ASCII, then a continuation
constexpr std::uint8_t OVERLONG_3 = 1 << 2; // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;  // F4 90..BF, F5..FF
constexpr std::uint8_t SURROGATE = 1 << 4;  // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5; // C0, C1
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;
constexpr std::uint8_t OVERLONG_4 = 1 << 6; // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;  // continuation, continuation
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;
constexpr std::uint8_t LARGE = TOO_LARGE | TOO_LARGE_1000;
constexpr std::uint8_t CONT2 = TOO_LONG | OVERLONG_2 | TWO_CONTS;

// The classes by the high nibble of the previous byte, its low nibble, and this byte's high one.
// clang-format off
constexpr std::uint8_t BYTE_1_HIGH[16] = {
    // 0-7: ASCII
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
    // 8-B: continuations
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,
    // C, D, E, F: leads of two, two, three and four bytes
    TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
    TOO_SHORT | LARGE | OVERLONG_4};
constexpr std::uint8_t BYTE_1_LOW[16] = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4, CARRY | OVERLONG_2, CARRY, CARRY,
    CARRY | TOO_LARGE, CARRY | LARGE, CARRY | LARGE, CARRY | LARGE,
    CARRY | LARGE, CARRY | LARGE, CARRY | LARGE, CARRY | LARGE,
    CARRY | LARGE, CARRY | LARGE | SURROGATE, CARRY | LARGE, CARRY | LARGE};
constexpr std::uint8_t BYTE_2_HIGH[16] = {
    // 0-7: ASCII
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
    // 8, 9, A, B: continuations
    CONT2 | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4, CONT2 | OVERLONG_3 | TOO_LARGE,
    CONT2 | SURROGATE | TOO_LARGE, CONT2 | SURROGATE | TOO_LARGE,
    // C-F: leads
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT};
// A lead byte among the last three of a vector that the vector cannot complete: the vector's
// last W bytes of this row, subtracted with saturation, leave nonzero bytes only there.
constexpr std::uint8_t INCOMPLETE_MAX[64] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
// clang-format on

template <class S>
struct Utf8Checker {
  using V = typename S::V;
  V byte_1_high = S::table(BYTE_1_HIGH), byte_1_low = S::table(BYTE_1_LOW),
    byte_2_high = S::table(BYTE_2_HIGH);
  V incomplete_max = S::loadu(INCOMPLETE_MAX + 64 - S::W);
  V third = S::splat(0xE0 - 0x80), fourth = S::splat(0xF0 - 0x80), top = S::splat(0x80);

  // Nonzero bytes where the bytes of `input`, after those of `before`, are not UTF-8.
  V faults(V input, V before) const {
    V prev1 = S::template prev<1>(input, before);
    V special = S::and_(S::and_(S::shuffle(byte_1_high, S::high_nibbles(prev1)),
                                S::shuffle(byte_1_low, S::low_nibbles(prev1))),
                        S::shuffle(byte_2_high, S::high_nibbles(input)));
    // Third and fourth bytes must be continuations (the TWO_CONTS bit says they are).
    V prev2 = S::template prev<2>(input, before);
    V prev3 = S::template prev<3>(input, before);
    V must23 = S::and_(S::or_(S::subs(prev2, third), S::subs(prev3, fourth)), top);
    return S::xor_(must23, special);
  }
  V incomplete(V input) const { return S::subs(input, incomplete_max); }
};

template <class S>
bool ascii(typename S::V v) {
  return S::top_bits(v) == 0;
}

template <class S>
std::size_t utf8_scan(const std::uint8_t* v, std::size_t len) {
  constexpr std::size_t W = S::W;
  using V = typename S::V;
  const Utf8Checker<S> c;
  // An ASCII vector before the next one checks like zeros, so `prev` is zero after one.
  V prev = S::zero(), prev_incomplete = S::zero();
  std::size_t i = 0;
  for (; i + 2 * W <= len; i += 2 * W) {
    V a = S::loadu(v + i), b = S::loadu(v + i + W);
    if (ascii<S>(S::or_(a, b))) {
      if (S::any(prev_incomplete)) return i - 1;
      prev_incomplete = prev = S::zero();
      // In a run of ASCII, four vectors per test.
      while (i + 6 * W <= len &&
             ascii<S>(S::or_(S::or_(S::loadu(v + i + 2 * W), S::loadu(v + i + 3 * W)),
                             S::or_(S::loadu(v + i + 4 * W), S::loadu(v + i + 5 * W)))))
        i += 4 * W;
      continue;
    }
    V fault = S::or_(c.faults(a, prev), c.faults(b, a));
    prev_incomplete = c.incomplete(b);
    prev = b;
    if (S::any(fault)) return i == 0 ? 0 : i - 1;
  }
  // The rest, less than two vectors, the last one filled up with zeros: a sequence the text cuts
  // short is then followed by a byte that cannot continue it.
  for (; i < len; i += W) {
    V a = len - i >= W ? S::loadu(v + i) : S::load_part(v + i, len - i);
    V fault = c.faults(a, prev);
    prev_incomplete = c.incomplete(a);
    prev = a;
    if (S::any(fault)) return i == 0 ? 0 : i - 1;
  }
  if (S::any(prev_incomplete)) return len - 1;
  return UTF8_CLEAN;
}

} // namespace
} // namespace tavo::str::detail
