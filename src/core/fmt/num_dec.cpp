// Decimal Display of integers (64-bit and 128-bit magnitudes) and the Debug dispatch.
// Digits go right to left into a stack buffer, two at a time from the pair table.
#include <tavo/panic.hpp>

#include "core/fmt/num_impl.hpp"

namespace tavo::inline TAVO_ABI::fmt::num {

using detail::DEC_BUF_LEN;

Result fmt_u64(std::uint64_t n, bool is_nonnegative, Formatter& f) {
  char buf[DEC_BUF_LEN];
  // Values of 32-bit types (most of them) divide with 32-bit multiplications.
  char* first = n >> 32 == 0 ? dec_digits_u32(static_cast<std::uint32_t>(n), buf + DEC_BUF_LEN)
                             : dec_digits_u64(n, buf + DEC_BUF_LEN);
  return f.pad_integral(
      is_nonnegative, Str(),
      Str::from_utf8_unchecked(first, static_cast<usize>(buf + DEC_BUF_LEN - first)));
}

namespace detail {

namespace {
// Eight digits of v (< 10^8) as four pairs at `at`.
inline void write_8(char* at, std::uint32_t v) {
  std::uint32_t hi = v / 10000, lo = v % 10000;
  write_pair(at, hi / 100);
  write_pair(at + 2, hi % 100);
  write_pair(at + 4, lo / 100);
  write_pair(at + 6, lo % 100);
}
} // namespace

void parse_u64_into(std::uint64_t n, char* buf, usize* curr) {
  if (!(*curr > 19)) [[unlikely]]
    panicking::panic("assertion failed: *curr > 19", TAVO_HERE());
  usize c = *curr;
  if (n >= 10'000'000'000'000'000ull) {
    std::uint64_t low = n % 10'000'000'000'000'000ull;
    n /= 10'000'000'000'000'000ull;
    c -= 16;
    write_8(buf + c, static_cast<std::uint32_t>(low / 100'000'000));
    write_8(buf + c + 8, static_cast<std::uint32_t>(low % 100'000'000));
  }
  if (n >= 100'000'000) {
    auto low = static_cast<std::uint32_t>(n % 100'000'000);
    n /= 100'000'000;
    c -= 8;
    write_8(buf + c, low);
  }
  auto m = static_cast<std::uint32_t>(n); // < 10^8 from here on
  if (m >= 10000) {
    std::uint32_t low = m % 10000;
    m /= 10000;
    c -= 4;
    write_pair(buf + c, low / 100);
    write_pair(buf + c + 2, low % 100);
  }
  if (m >= 100) {
    c -= 2;
    write_pair(buf + c, m % 100);
    m /= 100;
  }
  if (m < 10) {
    buf[--c] = static_cast<char>('0' + m);
  } else {
    c -= 2;
    write_pair(buf + c, m);
  }
  *curr = c;
}

DivRem1e19 udiv_1e19(u128 n) noexcept {
  constexpr std::uint64_t DIV = 10'000'000'000'000'000'000ull;
  auto hi = static_cast<std::uint64_t>(n >> 64);
  auto lo = static_cast<std::uint64_t>(n);
  if (hi == 0) return {lo / DIV, lo % DIV};
  // The quotient has at most 65 - clz(hi) bits; the bits above them are below 2^63 < 10^19,
  // so they are a valid starting remainder. Then one quotient bit per step, restoring.
  unsigned steps = 65 - static_cast<unsigned>(__builtin_clzll(hi));
  auto rem = static_cast<std::uint64_t>(n >> steps);
  u128 quot = 0;
  for (unsigned i = steps; i-- > 0;) {
    std::uint64_t carry = rem >> 63; // the shifted remainder has 65 bits: it exceeds DIV
    rem = (rem << 1) | (static_cast<std::uint64_t>(n >> i) & 1);
    std::uint64_t take = carry | (rem >= DIV);
    rem -= DIV & (0 - take);
    quot = (quot << 1) | take;
  }
  return {quot, rem};
}

} // namespace detail

Result fmt_u128(u128 n, bool is_nonnegative, Formatter& f) {
  char buf[DEC_BUF_LEN];
  usize curr = DEC_BUF_LEN;
  detail::DivRem1e19 low = detail::udiv_1e19(n);
  detail::parse_u64_into(low.rem, buf, &curr);
  if (low.quot != 0) {
    // The low block always has exactly 19 digits.
    std::memset(buf + 20, '0', curr - 20);
    curr = 20;
    detail::DivRem1e19 mid = detail::udiv_1e19(low.quot);
    detail::parse_u64_into(mid.rem, buf, &curr);
    if (mid.quot != 0) {
      std::memset(buf + 1, '0', curr - 1);
      curr = 0;
      // 2^128 < 4 * 10^38: one digit is left.
      buf[0] = static_cast<char>('0' + static_cast<unsigned>(mid.quot));
    }
  }
  return f.pad_integral(is_nonnegative, Str(),
                        Str::from_utf8_unchecked(buf + curr, DEC_BUF_LEN - curr));
}

Result debug_u64(std::uint64_t n, bool is_nonnegative, std::uint64_t bits, Formatter& f) {
  if (f.debug_lower_hex()) return fmt_radix_u64(bits, Radix::LowerHex, f);
  if (f.debug_upper_hex()) return fmt_radix_u64(bits, Radix::UpperHex, f);
  return fmt_u64(n, is_nonnegative, f);
}

Result debug_u128(u128 n, bool is_nonnegative, u128 bits, Formatter& f) {
  if (f.debug_lower_hex()) return fmt_radix_u128(bits, Radix::LowerHex, f);
  if (f.debug_upper_hex()) return fmt_radix_u128(bits, Radix::UpperHex, f);
  return fmt_u128(n, is_nonnegative, f);
}

} // namespace tavo::fmt::num
