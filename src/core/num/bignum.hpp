// A fixed-capacity unsigned big integer (40 digits of 32 bits, 1280 bits), shared by the exact
// float-to-decimal fallback and the float parser. Digits are least significant first and `size`
// always counts the digits up to the most significant non-zero one (zero has size 0), so
// comparisons and bit lengths never look at stale high digits.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <utility>

#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::bignum {

// Widening helpers on 32-bit digits.
namespace digit {
// a + b + carry: the low 32 bits, and whether it carried out.
constexpr std::uint32_t add_with_carry(std::uint32_t a, std::uint32_t b, bool& carry) noexcept {
  std::uint64_t v = std::uint64_t(a) + b + carry;
  carry = (v >> 32) != 0;
  return static_cast<std::uint32_t>(v);
}
// a * b + carry, split into (high, low).
constexpr std::uint32_t full_mul(std::uint32_t a, std::uint32_t b, std::uint32_t& carry) noexcept {
  std::uint64_t v = std::uint64_t(a) * b + carry;
  carry = static_cast<std::uint32_t>(v >> 32);
  return static_cast<std::uint32_t>(v);
}
// a * b + other + carry (never overflows 64 bits), split into (high, low).
constexpr std::uint32_t full_mul_add(std::uint32_t a, std::uint32_t b, std::uint32_t other,
                                     std::uint32_t& carry) noexcept {
  std::uint64_t v = std::uint64_t(a) * b + other + carry;
  carry = static_cast<std::uint32_t>(v >> 32);
  return static_cast<std::uint32_t>(v);
}
// (borrow · 2^32 + a) / other with remainder in `borrow`; requires borrow < other.
constexpr std::uint32_t full_div_rem(std::uint32_t a, std::uint32_t other,
                                     std::uint32_t& borrow) noexcept {
  std::uint64_t lhs = (std::uint64_t(borrow) << 32) | a;
  borrow = static_cast<std::uint32_t>(lhs % other);
  return static_cast<std::uint32_t>(lhs / other);
}
} // namespace digit

class Big32x40 {
 public:
  static constexpr usize CAPACITY = 40;
  static constexpr usize DIGIT_BITS = 32;

  // Digits in use; base[size..] are zero.
  usize size = 0;
  std::uint32_t base[CAPACITY] = {};

  static constexpr Big32x40 from_small(std::uint32_t v) noexcept {
    Big32x40 b;
    b.base[0] = v;
    b.size = v != 0;
    return b;
  }
  static constexpr Big32x40 from_u64(std::uint64_t v) noexcept {
    Big32x40 b;
    b.base[0] = static_cast<std::uint32_t>(v);
    b.base[1] = static_cast<std::uint32_t>(v >> 32);
    b.size = b.base[1] ? 2 : b.base[0] ? 1 : 0;
    return b;
  }

  // The digits in use, least significant first.
  constexpr std::span<const std::uint32_t> digits() const noexcept { return {base, size}; }
  constexpr bool is_zero() const noexcept { return size == 0; }
  // Bit i (counting from the least significant); i < 1280.
  bool get_bit(usize i, TAVO_CALLER_PARAMS) const {
    usize d = i / DIGIT_BITS;
    if (d >= CAPACITY) panicking::panic_bounds_check(d, CAPACITY, TAVO_CALLER);
    return (base[d] >> (i % DIGIT_BITS)) & 1;
  }
  // Number of bits up to the most significant one; 0 for zero.
  constexpr usize bit_length() const noexcept {
    if (size == 0) return 0;
    return (size - 1) * DIGIT_BITS + (DIGIT_BITS - __builtin_clz(base[size - 1]));
  }

  Big32x40& add(const Big32x40& other) {
    usize sz = size > other.size ? size : other.size;
    bool carry = false;
    for (usize i = 0; i < sz; ++i) base[i] = digit::add_with_carry(base[i], other.base[i], carry);
    size = sz;
    if (carry) push(1);
    return *this;
  }
  Big32x40& add_small(std::uint32_t other) {
    bool carry = false;
    base[0] = digit::add_with_carry(base[0], other, carry);
    usize i = 1;
    while (carry) {
      if (i >= CAPACITY) overflow(i);
      base[i] = digit::add_with_carry(base[i], 0, carry);
      ++i;
    }
    if (size < i && base[i - 1] != 0) size = i;
    return *this;
  }
  // self - other; requires other <= self.
  Big32x40& sub(const Big32x40& other) {
    usize sz = size > other.size ? size : other.size;
    bool noborrow = true; // carry of the complement addition
    for (usize i = 0; i < sz; ++i)
      base[i] = digit::add_with_carry(base[i], ~other.base[i], noborrow);
    TAVO_ASSERT(noborrow);
    size = sz;
    trim();
    return *this;
  }
  Big32x40& mul_small(std::uint32_t other) {
    std::uint32_t carry = 0;
    for (usize i = 0; i < size; ++i) base[i] = digit::full_mul(base[i], other, carry);
    if (carry) push(carry);
    if (other == 0) size = 0;
    return *this;
  }
  // self · 2^bits.
  Big32x40& mul_pow2(usize bits) {
    usize digits = bits / DIGIT_BITS;
    unsigned sh = static_cast<unsigned>(bits % DIGIT_BITS);
    TAVO_ASSERT(digits < 40);
    if (size == 0) return *this;
    if (size + digits > CAPACITY) overflow(size + digits - 1);
    for (usize i = size; i-- > 0;) base[i + digits] = base[i];
    for (usize i = 0; i < digits; ++i) base[i] = 0;
    usize sz = size + digits;
    if (sh > 0) {
      std::uint32_t top = base[sz - 1] >> (DIGIT_BITS - sh);
      for (usize i = sz - 1; i > digits; --i)
        base[i] = (base[i] << sh) | (base[i - 1] >> (DIGIT_BITS - sh));
      base[digits] <<= sh;
      size = sz;
      if (top) push(top);
    } else {
      size = sz;
    }
    return *this;
  }
  // self · 5^e.
  Big32x40& mul_pow5(usize e) {
    constexpr std::uint32_t POW5_13 = 1220703125; // the largest power of 5 in 32 bits
    while (e >= 13) {
      mul_small(POW5_13);
      e -= 13;
    }
    std::uint32_t rest = 1;
    for (usize i = 0; i < e; ++i) rest *= 5;
    return mul_small(rest);
  }
  // self · other (other little-endian, any length up to 40).
  Big32x40& mul_digits(std::span<const std::uint32_t> other) {
    usize osz = other.size();
    while (osz > 0 && other[osz - 1] == 0) --osz;
    std::span<const std::uint32_t> aa = digits(), bb = other.first(osz);
    if (aa.size() > bb.size()) std::swap(aa, bb); // the shorter operand outside
    std::uint32_t ret[CAPACITY] = {};
    usize retsz = 0;
    for (usize i = 0; i < aa.size(); ++i) {
      std::uint32_t a = aa[i];
      if (a == 0) continue;
      usize sz = bb.size();
      if (i + sz > CAPACITY) overflow(i + sz - 1);
      std::uint32_t carry = 0;
      for (usize j = 0; j < sz; ++j) ret[i + j] = digit::full_mul_add(a, bb[j], ret[i + j], carry);
      if (carry) {
        if (i + sz >= CAPACITY) overflow(i + sz);
        ret[i + sz] = carry;
        ++sz;
      }
      if (retsz < i + sz) retsz = i + sz;
    }
    for (usize i = 0; i < CAPACITY; ++i) base[i] = ret[i];
    size = retsz;
    return *this;
  }
  Big32x40& mul_digits(const Big32x40& other) { return mul_digits(other.digits()); }

  // self / other in place; returns the remainder.
  std::uint32_t div_rem_small(std::uint32_t other) {
    TAVO_ASSERT(other > 0);
    std::uint32_t borrow = 0;
    for (usize i = size; i-- > 0;) base[i] = digit::full_div_rem(base[i], other, borrow);
    trim();
    return borrow;
  }
  // q = self / d, r = self % d, by long division one bit at a time from the top.
  void div_rem(const Big32x40& d, Big32x40& q, Big32x40& r) const;

  friend constexpr bool operator==(const Big32x40& a, const Big32x40& b) noexcept {
    if (a.size != b.size) return false;
    for (usize i = 0; i < a.size; ++i)
      if (a.base[i] != b.base[i]) return false;
    return true;
  }
  friend constexpr std::strong_ordering operator<=>(const Big32x40& a, const Big32x40& b) noexcept {
    usize sz = a.size > b.size ? a.size : b.size;
    for (usize i = sz; i-- > 0;)
      if (a.base[i] != b.base[i]) return a.base[i] <=> b.base[i];
    return std::strong_ordering::equal;
  }

  // The top digit as 0x..., then "_" and eight hex digits for each lower one.
  friend fmt::Result fmt_debug(const Big32x40& b, fmt::Formatter& f);

 private:
  void trim() noexcept {
    while (size > 0 && base[size - 1] == 0) --size;
  }
  // Appends a new top digit (non-zero); the result must fit.
  void push(std::uint32_t v) {
    if (size >= CAPACITY) overflow(size);
    base[size++] = v;
  }
  // A result that needs digit `index` does not fit: the bounds failure of that digit.
  [[noreturn]] static void overflow(usize index) {
    panicking::panic_bounds_check(index, CAPACITY, TAVO_HERE());
  }
};

} // namespace tavo::num::bignum
