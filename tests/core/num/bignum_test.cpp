// The 1280-bit big integer: every operation against 128-bit arithmetic where the values fit,
// and against identities (division undoes multiplication, shifts are repeated doubling) on
// values up to the full width; the overflow and precondition failures; the Debug layout.
#include "core/num/bignum.hpp"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/support.hpp"

namespace {

using namespace tavo;
using num::bignum::Big32x40;
using test::expect_panic;
using test::render;
using namespace tavo::literals;

// Builds the value from two 64-bit halves: for 2^64 + 5 the high half 1 is shifted up by 64 bits
// and then 5 is added.
Big32x40 from_u128(u128 v) {
  Big32x40 b = Big32x40::from_u64(static_cast<std::uint64_t>(v >> 64));
  b.mul_pow2(64);
  Big32x40 lo = Big32x40::from_u64(static_cast<std::uint64_t>(v));
  return b.add(lo);
}

// The value, or a test failure when it is 128 bits or more.
u128 to_u128(const Big32x40& b) {
  // This check does not stop the function; with more than four digits the highest ones are shifted
  // out of v below.
  EXPECT_LE(b.size, 4u);
  u128 v = 0;
  // Runs from the top digit down, so digits {5, 1} give 1, then (1 << 32) | 5. Testing before the
  // decrement keeps the unsigned index from wrapping.
  for (usize i = b.size; i-- > 0;) v = (v << 32) | b.base[i];
  for (usize i = b.size; i < Big32x40::CAPACITY; ++i) EXPECT_EQ(b.base[i], 0u) << i;
  return v;
}

// The stored form has a non-zero top digit and zeros in all digits past size, so zero itself has
// size 0.
void expect_normalized(const Big32x40& b) {
  if (b.size > 0) {
    EXPECT_NE(b.base[b.size - 1], 0u);
  }
  // ASSERT leaves only this helper, so the calling test carries on after a failure.
  for (usize i = b.size; i < Big32x40::CAPACITY; ++i) ASSERT_EQ(b.base[i], 0u) << i;
}

// A random value of about `bits` bits (fewer when the top digits come out zero).
Big32x40 random_big(std::mt19937_64& rng, usize bits) {
  // Fills the digits directly, so bits must not exceed 1280.
  Big32x40 b;
  usize n = (bits + 31) / 32;
  for (usize i = 0; i < n; ++i) b.base[i] = static_cast<std::uint32_t>(rng());
  // Trims the top digit to the leftover bits: 33 bits use two digits, and the upper one is shifted
  // right by 31 to keep one bit. With bits at 0 the condition is false, so base[n - 1] is not
  // touched.
  if (bits % 32) b.base[n - 1] >>= 32 - bits % 32;
  b.size = n;
  while (b.size > 0 && b.base[b.size - 1] == 0) --b.size;
  return b;
}

u128 random_bits(std::mt19937_64& rng, int bits) {
  u128 v = (u128(rng()) << 64) | rng();
  // Zero needs its own answer, since shifting a 128-bit value by 128 is undefined.
  if (bits == 0) return 0;
  return bits >= 128 ? v : v >> (128 - bits);
}

TEST(Bignum, SmallConstructorsAndBitQueries) {
  std::mt19937_64 rng(1);
  for (int i = 0; i < 2000; ++i) {
    // The random shift spreads the values over all lengths, so short ones turn up as often as long
    // ones.
    std::uint64_t v = rng() >> (rng() % 64);
    Big32x40 b = Big32x40::from_u64(v);
    EXPECT_EQ(to_u128(b), v);
    expect_normalized(b);
    EXPECT_EQ(b.is_zero(), v == 0);
    // Zero is handled apart because __builtin_clzll is undefined for it.
    EXPECT_EQ(b.bit_length(), v == 0 ? 0u : 64u - __builtin_clzll(v));
    // Bits 64 to 69 lie above the value but within the capacity, so they must read as false. The
    // bit < 64 test also keeps the shift of v in range.
    for (usize bit = 0; bit < 70; ++bit) EXPECT_EQ(b.get_bit(bit), bit < 64 && ((v >> bit) & 1));
    auto small = static_cast<std::uint32_t>(v);
    EXPECT_EQ(to_u128(Big32x40::from_small(small)), small);
    EXPECT_EQ(Big32x40::from_small(small).digits().size(), small ? 1u : 0u);
  }
}

TEST(Bignum, ArithmeticAgainst128Bits) {
  std::mt19937_64 rng(2);
  for (int i = 0; i < 5000; ++i) {
    // At most 126 bits each, so a + b stays below 2^127 and the 128-bit sum is exact.
    u128 a = random_bits(rng, int(rng() % 127));
    u128 b = random_bits(rng, int(rng() % 127));
    auto s = static_cast<std::uint32_t>(rng() >> (rng() % 64));
    Big32x40 ba = from_u128(a), bb = from_u128(b);

    // The operations change their object in place, so each works on a copy and ba stays usable for
    // later checks.
    EXPECT_EQ(to_u128(Big32x40(ba).add(bb)), a + b);
    EXPECT_EQ(to_u128(Big32x40(ba).add_small(s)), a + s);
    // The operands are put in order because sub panics when the result would be negative.
    u128 hi = a > b ? a : b, lo = a > b ? b : a;
    Big32x40 d = from_u128(hi).sub(from_u128(lo));
    EXPECT_EQ(to_u128(d), hi - lo);
    expect_normalized(d);
    EXPECT_EQ(ba < bb, a < b);
    EXPECT_EQ(ba == bb, a == b);
    EXPECT_EQ(ba == ba, true);

    u128 a64 = a >> 32; // leaves room for a 32-bit factor
    EXPECT_EQ(to_u128(from_u128(a64).mul_small(s)), a64 * s);
    usize sh = rng() % 32;
    // Shifting down by sh - 1 first keeps the result at most one bit longer than a64: for sh = 5
    // it goes down 4 and up 5. The test for 0 keeps sh - 1 from wrapping.
    EXPECT_EQ(to_u128(from_u128(a64 >> (sh > 0 ? sh - 1 : 0)).mul_pow2(sh)),
              (a64 >> (sh > 0 ? sh - 1 : 0)) << sh);
    usize e = rng() % 14;
    u128 p5 = 1;
    for (usize k = 0; k < e; ++k) p5 *= 5;
    // Below 2^30, while 5^13 is below 2^31, so the product fits easily.
    u128 small = a >> 96;
    EXPECT_EQ(to_u128(from_u128(small).mul_pow5(e)), small * p5);
    u128 x = a >> 64, y = b >> 64;
    EXPECT_EQ(to_u128(from_u128(x).mul_digits(from_u128(y))), x * y);

    if (s != 0) {
      Big32x40 q = ba;
      // The object becomes the quotient and the remainder is returned.
      std::uint32_t r = q.div_rem_small(s);
      EXPECT_EQ(to_u128(q), a / s);
      EXPECT_EQ(r, a % s);
    }
    if (b != 0) {
      Big32x40 q, r;
      ba.div_rem(bb, q, r);
      EXPECT_EQ(to_u128(q), a / b);
      EXPECT_EQ(to_u128(r), a % b);
      expect_normalized(q);
      expect_normalized(r);
    }
  }
}

TEST(Bignum, IdentitiesAtFullWidth) {
  std::mt19937_64 rng(3);
  for (int i = 0; i < 300; ++i) {
    // The widths add up to at most 1279 bits, so the product of the drawn values plus a remainder
    // c still fits.
    usize abits = 1 + rng() % 700, bbits = 1 + rng() % (1279 - abits);
    Big32x40 a = random_big(rng, abits), b = random_big(rng, bbits);
    if (a.is_zero()) a = Big32x40::from_small(5);
    if (b.is_zero()) b = Big32x40::from_small(7);
    Big32x40 c = random_big(rng, b.bit_length());
    // c has no more bits than b, so it is below 2b and one subtraction brings it under b: for b =
    // 5 and c = 7 it leaves 2.
    if (!(c < b)) c.sub(b);

    // (a·b + c) / b = a remainder c; and multiplication commutes.
    Big32x40 p = a;
    p.mul_digits(b);
    Big32x40 p2 = b;
    p2.mul_digits(a);
    EXPECT_EQ(p, p2);
    p.add(c);
    Big32x40 q, r;
    p.div_rem(b, q, r);
    EXPECT_EQ(q, a);
    EXPECT_EQ(r, c);
    expect_normalized(p);
    // (a·b + c) - c - a·b = 0
    p.sub(c).sub(p2);
    EXPECT_TRUE(p.is_zero());

    // mul_pow2 is repeated doubling; mul_pow5 repeated multiplication by 5.
    usize sh = rng() % (1280 - a.bit_length());
    Big32x40 s1 = a, s2 = a;
    s1.mul_pow2(sh);
    // The operand is a copy, so add does not read the digits it is changing.
    for (usize k = 0; k < sh; ++k) s2.add(Big32x40(s2));
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(s1.bit_length(), a.bit_length() + sh);
    // Each factor of 5 adds about 2.322 bits. Counting 2.33 keeps the product within the width: a
    // 279-bit value allows e up to 428, which adds under 994 bits.
    usize e = rng() % ((1279 - a.bit_length()) * 100 / 233);
    Big32x40 f1 = a, f2 = a;
    f1.mul_pow5(e);
    for (usize k = 0; k < e; ++k) f2.mul_small(5);
    EXPECT_EQ(f1, f2);
    // Dividing by a small value and multiplying back.
    auto s = static_cast<std::uint32_t>(rng() | 1);
    Big32x40 d = f1;
    // s has its lowest bit set, so it is never the zero that div_rem_small rejects.
    std::uint32_t rem = d.div_rem_small(s);
    d.mul_small(s).add_small(rem);
    EXPECT_EQ(d, f1);
    // Ordering agrees with subtraction.
    EXPECT_EQ(a < b, !(a >= b));
    if (a >= b) {
      EXPECT_EQ(Big32x40(a).sub(b).add(b), a);
    }
  }
}

TEST(Bignum, CarriesAcrossEveryDigit) {
  Big32x40 all_ones;
  // 39 full digits make 2^1248 - 1, so adding 1 carries through each of them and opens the
  // fortieth.
  for (usize i = 0; i < 39; ++i) all_ones.base[i] = 0xffffffff;
  all_ones.size = 39;
  Big32x40 x = all_ones;
  x.add_small(1);
  EXPECT_EQ(x.size, 40u);
  EXPECT_EQ(x.bit_length(), 39u * 32 + 1);
  x.sub(Big32x40::from_small(1));
  EXPECT_EQ(x, all_ones);
  Big32x40 y = all_ones;
  y.add(Big32x40::from_small(1));
  EXPECT_EQ(y.bit_length(), 39u * 32 + 1);
  Big32x40 big = Big32x40::from_small(1);
  big.mul_pow2(1279);
  EXPECT_EQ(big.bit_length(), 1280u);
  EXPECT_TRUE(big.get_bit(1279));
  // Long division with a dividend and remainder at the full width.
  Big32x40 n = big;
  n.add(all_ones);
  Big32x40 dd = big;
  dd.add_small(1);
  Big32x40 q, r;
  // n is 2^1279 + 2^1248 - 1 and dd is 2^1279 + 1, so the quotient is 1 and the remainder 2^1248 -
  // 2.
  n.div_rem(dd, q, r);
  Big32x40 back = q;
  back.mul_digits(dd).add(r);
  EXPECT_EQ(back, n);
  EXPECT_TRUE(r < dd);
}

TEST(Bignum, FailuresNameTheirCondition) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below capture nothing and build their own operands.
    void (*run)();
    const char* message;
  } cases[] = {
      {"sub below zero", [] { Big32x40::from_small(1).sub(Big32x40::from_small(2)); },
       "assertion failed: noborrow"},
      {"shift of 40 digits", [] { Big32x40::from_small(1).mul_pow2(40 * 32); },
       "assertion failed: digits < 40"},
      {"divide by zero", [] { Big32x40::from_small(1).div_rem_small(0); },
       "assertion failed: other > 0"},
      {"long divide by zero",
       [] {
         Big32x40 q, r;
         Big32x40::from_small(1).div_rem(Big32x40(), q, r);
       },
       "assertion failed: !d.is_zero()"},
      {"product too wide",
       [] {
         Big32x40 b = Big32x40::from_small(1);
         // 2^1279 fills the top bit, and doubling it needs a digit at index 40.
         b.mul_pow2(1279).mul_small(2);
       },
       "index out of bounds: the len is 40 but the index is 40"},
      {"shift too wide",
       [] {
         Big32x40 b = Big32x40::from_small(3);
         // The shift is 39 whole digits and 31 bits, so it passes the digit check; the upper bit
         // of 3 then lands on bit 1280.
         b.mul_pow2(1279);
       },
       "index out of bounds: the len is 40 but the index is 40"},
      {"digit product too wide",
       [] {
         Big32x40 b = Big32x40::from_small(1);
         b.mul_pow2(700);
         // The product is 2^1400, whose one set bit belongs in digit 43.
         b.mul_digits(Big32x40(b));
       },
       "index out of bounds: the len is 40 but the index is 4"},
      {"bit past the end", [] { (void)Big32x40().get_bit(1280); },
       "index out of bounds: the len is 40 but the index is 40"},
  };
  for (const Case& c : cases) {
    std::string m = expect_panic(c.run).message;
    // The product overflow names a digit past the end: which one depends on where it is found.
    if (std::strcmp(c.name, "digit product too wide") == 0) m = m.substr(0, std::strlen(c.message));
    EXPECT_EQ(m, c.message) << c.name;
  }
}

TEST(Bignum, DebugShowsEachDigit) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 200; ++i) {
    // Widths run from 0 to 1280 bits, so both zero and the full capacity can occur.
    Big32x40 b = random_big(rng, rng() % 1281);
    usize top = b.size > 0 ? b.size - 1 : 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%#x", b.base[top]);
    // Zero is spelled out because "%#x" prints it without the 0x prefix.
    std::string expected = b.base[top] == 0 ? "0x0" : buf;
    // Lower digits are padded to eight hex places, so digits {5, 1} read 0x1_00000005.
    for (usize k = top; k-- > 0;) {
      std::snprintf(buf, sizeof buf, "_%08x", b.base[k]);
      expected += buf;
    }
    EXPECT_EQ(render("{:?}"_f, b), expected);
  }
}

} // namespace
