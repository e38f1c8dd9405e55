// LowerExp and UpperExp of integers: trailing zeros become exponent, a precision rounds (half up
// on the most significant removed digit) or appends zeros, and the result is padded as parts.
#include <tavo/fmt/parts.hpp>

#include "core/fmt/num_impl.hpp"

namespace tavo::inline TAVO_ABI::fmt::num {

namespace {

// Division by a small constant. For 128 bits it is split into 64-bit divisions by the same
// constant (which compile to multiplications), so no 128-bit division routine is called.
template <std::uint64_t D>
inline std::uint64_t divrem(std::uint64_t& n) {
  std::uint64_t r = n % D;
  n /= D;
  return r;
}
template <std::uint64_t D>
inline std::uint64_t divrem(u128& n) {
  auto hi = static_cast<std::uint64_t>(n >> 64), lo = static_cast<std::uint64_t>(n);
  if (hi == 0) {
    n = lo / D;
    return lo % D;
  }
  // 2^64 = B*D + C with C < D, so rhi*2^64 + lo = D*(rhi*B + lo/D) + (rhi*C + lo%D).
  constexpr std::uint64_t B = ~std::uint64_t(0) / D;
  constexpr std::uint64_t C = ~std::uint64_t(0) % D + 1;
  static_assert(C < D);
  std::uint64_t qhi = hi / D, rhi = hi % D;
  std::uint64_t small = rhi * C + lo % D;
  std::uint64_t qlo = rhi * B + lo / D + small / D;
  n = (u128(qhi) << 64) | qlo;
  return small % D;
}

template <class T>
inline bool is_power_of_ten(T n) {
  while (n >= 10) {
    T m = n;
    if (divrem<10>(m) != 0) return false;
    n = m;
  }
  return n == 1;
}

template <class T>
Result exp_impl(T n, bool is_nonnegative, bool upper, Formatter& f) {
  usize exponent = 0;
  while (n >= 10) {
    T m = n;
    if (divrem<10>(m) != 0) break;
    n = m;
    ++exponent;
  }

  // The digit count p + 1 wraps for p = usize max. Comparing p with the digits after the first
  // needs no addition, and the parts' length saturates: a huge precision just appends zeros.
  usize added_precision = 0;
  if (std::optional<usize> prec = f.precision()) {
    usize p = *prec;
    usize d = 0; // decimal digits of n, minus one
    for (T t = n; t >= 10; divrem<10>(t)) ++d;
    if (p > d) added_precision = p - d;
    if (d > p) {
      usize removed = d - p;
      for (usize i = 1; i < removed; ++i) divrem<10>(n);
      exponent += removed - 1;
      std::uint64_t rem = divrem<10>(n);
      ++exponent;
      if (rem >= 5) {
        ++n;
        // A carry out of the top digit (99 -> 100) would leave one digit too many.
        if (is_power_of_ten(n)) {
          divrem<10>(n);
          ++exponent;
        }
      }
    }
  }

  // 39 digits and the point.
  char buf[40];
  usize curr = sizeof buf;
  while (n >= 100) {
    curr -= 2;
    detail::write_pair(buf + curr, static_cast<unsigned>(divrem<100>(n)));
    exponent += 2;
  }
  if (n >= 10) {
    buf[--curr] = static_cast<char>('0' + divrem<10>(n));
    ++exponent;
  }
  if (curr != sizeof buf || added_precision > 0) buf[--curr] = '.';
  buf[--curr] = static_cast<char>('0' + static_cast<unsigned>(n));

  char exp_buf[3];
  exp_buf[0] = upper ? 'E' : 'e';
  usize exp_len;
  if (exponent < 10) {
    exp_buf[1] = static_cast<char>('0' + exponent);
    exp_len = 2;
  } else {
    detail::write_pair(exp_buf + 1, static_cast<unsigned>(exponent));
    exp_len = 3;
  }

  Str sign = !is_nonnegative ? Str("-") : f.sign_plus() ? Str("+") : Str();
  const fmt::detail::Part parts[3] = {
      fmt::detail::Part::copy(buf + curr, sizeof buf - curr),
      fmt::detail::Part::zero(added_precision),
      fmt::detail::Part::copy(exp_buf, exp_len),
  };
  return f.pad_formatted_parts(fmt::detail::Formatted{sign, parts});
}

} // namespace

Result exp_u64(std::uint64_t n, bool is_nonnegative, bool upper, Formatter& f) {
  return exp_impl(n, is_nonnegative, upper, f);
}

Result exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f) {
  return exp_impl(n, is_nonnegative, upper, f);
}

} // namespace tavo::fmt::num
