// Binary, octal and hexadecimal forms of integers: the value's bits at its own width, one digit
// per shift (64-bit hexadecimal: all nibbles at once), padded as a non-negative number with the
// radix prefix.
#include <tavo/panic.hpp>

#include "core/fmt/num_impl.hpp"

namespace tavo::inline TAVO_ABI::fmt::num {

namespace detail {
void radix_digit_fail(std::uint8_t max, std::uint8_t x) {
  TAVO_PANIC("number not in the range 0..={}: {}", max, x);
}
} // namespace detail

namespace {

template <Radix R, class T>
Result fmt_radix(T x, Formatter& f) {
  using G = detail::GenericRadix<R>;
  char buf[128];
  usize curr = sizeof buf;
  do {
    buf[--curr] = detail::radix_digit<R>(static_cast<std::uint8_t>(x & (G::BASE - 1)));
    x >>= G::SHIFT;
  } while (x != 0);
  return f.pad_integral(true, G::PREFIX, Str::from_utf8_unchecked(buf + curr, sizeof buf - curr));
}

// Hexadecimal of 64 bits: the same digits as the loop, all nibbles at once.
Result fmt_hex_u64(std::uint64_t x, bool upper, Formatter& f) {
  char buf[16];
  char* first = hex_digits_u64(x, buf + sizeof buf, upper);
  return f.pad_integral(
      true, "0x", Str::from_utf8_unchecked(first, static_cast<usize>(buf + sizeof buf - first)));
}

template <class T>
Result dispatch(T bits, Radix radix, Formatter& f) {
  switch (radix) {
  case Radix::Binary: return fmt_radix<Radix::Binary>(bits, f);
  case Radix::Octal: return fmt_radix<Radix::Octal>(bits, f);
  case Radix::LowerHex:
    if constexpr (sizeof(T) == 8)
      return fmt_hex_u64(bits, false, f);
    else
      return fmt_radix<Radix::LowerHex>(bits, f);
  case Radix::UpperHex:
    if constexpr (sizeof(T) == 8)
      return fmt_hex_u64(bits, true, f);
    else
      return fmt_radix<Radix::UpperHex>(bits, f);
  }
  TAVO_UNREACHABLE();
}

} // namespace

Result fmt_radix_u64(std::uint64_t bits, Radix radix, Formatter& f) {
  return dispatch(bits, radix, f);
}

Result fmt_radix_u128(u128 bits, Radix radix, Formatter& f) {
  // Values that fit in 64 bits take the cheaper 64-bit shifts.
  if (static_cast<std::uint64_t>(bits >> 64) == 0)
    return dispatch(static_cast<std::uint64_t>(bits), radix, f);
  return dispatch(bits, radix, f);
}

} // namespace tavo::fmt::num
