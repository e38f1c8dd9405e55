// The panics of Duration's constructor and operators, and its Debug form. The rounding of the
// Debug form carries into a 128-bit integer part, so the largest Duration rounds up to 2^64
// seconds instead of wrapping to zero.
#include <tavo/detail/try.hpp>
#include <tavo/time/duration.hpp>

namespace tavo::inline TAVO_ABI::time {

namespace detail {

void duration_new_overflow(const Location& loc) {
  panicking::panic("overflow in Duration::new", loc);
}

void duration_op_fail(int op, const Location& loc) {
  static constexpr Str messages[] = {
      "overflow when adding durations",
      "overflow when subtracting durations",
      "overflow when multiplying duration by scalar",
      "divide by zero error when dividing duration by scalar",
  };
  panicking::panic(messages[op], loc);
}

} // namespace detail

namespace {

// integer.fraction, where fraction counts units of divisor * 10 (the first digit is
// fraction / divisor), printed to the precision asked for, or without trailing zeros.
fmt::Result fmt_decimal(fmt::Formatter& f, u128 integer, std::uint32_t fraction,
                        std::uint32_t divisor) {
  using namespace tavo::literals;
  char buf[9] = {'0', '0', '0', '0', '0', '0', '0', '0', '0'};
  const std::optional<usize> precision = f.precision();
  const usize limit = precision ? (*precision < 9 ? *precision : 9) : 9;
  usize pos = 0;
  while (fraction > 0 && pos < limit) {
    buf[pos] = char('0' + fraction / divisor);
    fraction %= divisor;
    divisor /= 10;
    ++pos;
  }
  // Digits were cut off: round half up, carrying through the written digits into the integer.
  if (fraction > 0 && fraction >= u128(divisor) * 5) {
    bool carry = true;
    for (usize i = pos; carry && i > 0; --i) {
      if (buf[i - 1] == '9') {
        buf[i - 1] = '0';
      } else {
        buf[i - 1] = char(buf[i - 1] + 1);
        carry = false;
      }
    }
    if (carry) integer += 1;
  }
  const usize end = precision ? (*precision < 9 ? *precision : 9) : pos;
  if (end == 0) return fmt::write_to(f.sink(), "{}"_f, integer);
  const usize width = precision ? *precision : pos;
  const Str digits = Str::from_utf8_unchecked(buf, end);
  return fmt::write_to(f.sink(), "{0}.{2:0<1$}"_f, integer, width, digits);
}

} // namespace

fmt::Result fmt_debug(const Duration& d, fmt::Formatter& f) {
  if (f.sign_plus()) TAVO_TRY(f.write_str("+"));
  const std::uint32_t n = d.subsec_nanos();
  fmt::Result r;
  Str unit;
  if (d.as_secs() > 0) {
    r = fmt_decimal(f, d.as_secs(), n, NSEC_PER_SEC / 10);
    unit = "s";
  } else if (n >= NSEC_PER_MILLI) {
    r = fmt_decimal(f, n / NSEC_PER_MILLI, n % NSEC_PER_MILLI, NSEC_PER_MILLI / 10);
    unit = "ms";
  } else if (n >= NSEC_PER_MICRO) {
    r = fmt_decimal(f, n / NSEC_PER_MICRO, n % NSEC_PER_MICRO, NSEC_PER_MICRO / 10);
    unit = "\u00b5s";
  } else {
    r = fmt_decimal(f, n, 0, 1);
    unit = "ns";
  }
  TAVO_TRY(r);
  return f.write_str(unit);
}

} // namespace tavo::time
