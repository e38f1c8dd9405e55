// layer: core
/// \file
/// Display, Debug, LowerExp and UpperExp of float and double. Without a precision they print the
/// shortest digits that read back as the same value; with one, the correctly rounded digits.
/// Display and Debug never switch to exponential notation.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <tavo/fmt/core.hpp>

namespace tavo::inline TAVO_ABI::fmt::num {
/// Display of a double: the shortest digits that read back as the same value, or with a
/// precision the correctly rounded ones (half to even); never exponential notation.
TAVO_API Result display_f64(double v, Formatter& f);
/// Display of a float, as display_f64.
TAVO_API Result display_f32(float v, Formatter& f);
/// Debug of a double: as Display, with `.0` after a whole number (`1.0`, not `1`).
TAVO_API Result debug_f64(double v, Formatter& f);
/// Debug of a float, as debug_f64.
TAVO_API Result debug_f32(float v, Formatter& f);
/// Exponent form of a double: `1.5e3`, or `1.5E3` when `upper`; a precision gives that many
/// digits after the point, correctly rounded.
TAVO_API Result exp_f64(double v, bool upper, Formatter& f);
/// Exponent form of a float, as exp_f64.
TAVO_API Result exp_f32(float v, bool upper, Formatter& f);
} // namespace tavo::fmt::num

namespace tavo::inline TAVO_ABI::fmt {
/// Display of a double.
inline Result fmt_display(double v, Formatter& f) {
  return num::display_f64(v, f);
}
/// Display of a float.
inline Result fmt_display(float v, Formatter& f) {
  return num::display_f32(v, f);
}
/// Debug of a double.
inline Result fmt_debug(double v, Formatter& f) {
  return num::debug_f64(v, f);
}
/// Debug of a float.
inline Result fmt_debug(float v, Formatter& f) {
  return num::debug_f32(v, f);
}
/// LowerExp (`{:e}`) of a double.
inline Result fmt_lower_exp(double v, Formatter& f) {
  return num::exp_f64(v, false, f);
}
/// LowerExp (`{:e}`) of a float.
inline Result fmt_lower_exp(float v, Formatter& f) {
  return num::exp_f32(v, false, f);
}
/// UpperExp (`{:E}`) of a double.
inline Result fmt_upper_exp(double v, Formatter& f) {
  return num::exp_f64(v, true, f);
}
/// UpperExp (`{:E}`) of a float.
inline Result fmt_upper_exp(float v, Formatter& f) {
  return num::exp_f32(v, true, f);
}
} // namespace tavo::fmt
