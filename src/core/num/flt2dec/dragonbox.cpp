// The out-of-line forms of the Dragonbox-style shortest digits (dragonbox.hpp).
#include "core/num/flt2dec/dragonbox.hpp"

#include "core/num/flt2dec/digits.hpp"

namespace tavo::inline TAVO_ABI::num::flt2dec::dragonbox {

// Compiles the shortest-digit search once per float type, then turns its integer significand and
// exponent into digit characters in the caller's buffer.
template <class F>
ShortestDecimal to_decimal(const Decoded& d) {
  return to_decimal_inline<F>(d);
}
template ShortestDecimal to_decimal<double>(const Decoded& d);
template ShortestDecimal to_decimal<float>(const Decoded& d);

template <class F>
DigitsExp format_shortest(const Decoded& d, std::span<char> buf) {
  // Checked here because digits::write gets a bare pointer and no length.
  TAVO_ASSERT_TEXT(buf.size() >= MAX_SIG_DIGITS, "buf.len() >= MAX_SIG_DIGITS");
  ShortestDecimal r = to_decimal<F>(d);
  unsigned len = digits::write(r.significand, buf.data());
  // Moves the point ahead of the first digit: 1.5 gives significand 15, exponent -1, len 2, so
  // 0.15 · 10^1.
  return {buf.first(len), static_cast<std::int16_t>(r.exponent + static_cast<int>(len))};
}
template DigitsExp format_shortest<double>(const Decoded& d, std::span<char> buf);
template DigitsExp format_shortest<float>(const Decoded& d, std::span<char> buf);

} // namespace tavo::num::flt2dec::dragonbox
