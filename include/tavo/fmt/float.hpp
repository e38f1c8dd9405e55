// layer: core
// Display, Debug, LowerExp and UpperExp of float and double. Without a precision they print the
// shortest digits that read back as the same value; with one, the correctly rounded digits.
// Display and Debug never switch to exponential notation.
#pragma once

#include <tavo/fmt/core.hpp>

namespace tavo::inline TAVO_ABI::fmt::num {
TAVO_API Result display_f64(double v, Formatter& f);
TAVO_API Result display_f32(float v, Formatter& f);
TAVO_API Result debug_f64(double v, Formatter& f);
TAVO_API Result debug_f32(float v, Formatter& f);
TAVO_API Result exp_f64(double v, bool upper, Formatter& f);
TAVO_API Result exp_f32(float v, bool upper, Formatter& f);
} // namespace tavo::fmt::num

namespace tavo::inline TAVO_ABI::fmt {
inline Result fmt_display(double v, Formatter& f) {
  return num::display_f64(v, f);
}
inline Result fmt_display(float v, Formatter& f) {
  return num::display_f32(v, f);
}
inline Result fmt_debug(double v, Formatter& f) {
  return num::debug_f64(v, f);
}
inline Result fmt_debug(float v, Formatter& f) {
  return num::debug_f32(v, f);
}
inline Result fmt_lower_exp(double v, Formatter& f) {
  return num::exp_f64(v, false, f);
}
inline Result fmt_lower_exp(float v, Formatter& f) {
  return num::exp_f32(v, false, f);
}
inline Result fmt_upper_exp(double v, Formatter& f) {
  return num::exp_f64(v, true, f);
}
inline Result fmt_upper_exp(float v, Formatter& f) {
  return num::exp_f32(v, true, f);
}
} // namespace tavo::fmt
