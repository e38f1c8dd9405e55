// The error values of the number, boolean and character parsers and of the checked conversions:
// their fixed texts, padded Display forms and Debug forms.
#include <tavo/num.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num {

// The switch has no default, so a kind added to the enum without a case here runs on to
// TAVO_UNREACHABLE. Each case must return.
fmt::Result fmt_debug(IntErrorKind k, fmt::Formatter& f) {
  switch (k) {
  case IntErrorKind::Empty: return f.write_str("Empty");
  case IntErrorKind::InvalidDigit: return f.write_str("InvalidDigit");
  case IntErrorKind::PosOverflow: return f.write_str("PosOverflow");
  case IntErrorKind::NegOverflow: return f.write_str("NegOverflow");
  case IntErrorKind::Zero: return f.write_str("Zero");
  }
  TAVO_UNREACHABLE();
}

// The one source of the message text: fmt_display pads what this returns, so a changed wording
// shows up in both.
Str ParseIntError::description() const noexcept {
  switch (kind_) {
  case IntErrorKind::Empty: return "cannot parse integer from empty string";
  case IntErrorKind::InvalidDigit: return "invalid digit found in string";
  case IntErrorKind::PosOverflow: return "number too large to fit in target type";
  case IntErrorKind::NegOverflow: return "number too small to fit in target type";
  case IntErrorKind::Zero: return "number would be zero for non-zero type";
  }
  // Reached only if kind_ holds none of the listed values; the result is then an empty text, not a
  // panic.
  return "";
}
fmt::Result ParseIntError::fmt_display(fmt::Formatter& f) const {
  return f.pad(description());
}
fmt::Result ParseIntError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("ParseIntError").field("kind", kind_).finish();
}

Str TryFromIntError::description() const noexcept {
  return "out of range integral type conversion attempted";
}
fmt::Result TryFromIntError::fmt_display(fmt::Formatter& f) const {
  return f.pad(description());
}
// Written as one literal rather than through debug_struct, since there is no field value to show.
fmt::Result TryFromIntError::fmt_debug(fmt::Formatter& f) const {
  return f.write_str("TryFromIntError(())");
}

// Every kind other than Empty prints as Invalid, so a third kind would need its own branch here
// and in description().
fmt::Result fmt_debug(FloatErrorKind k, fmt::Formatter& f) {
  return f.write_str(k == FloatErrorKind::Empty ? "Empty" : "Invalid");
}
Str ParseFloatError::description() const noexcept {
  return kind_ == FloatErrorKind::Empty ? "cannot parse float from empty string"
                                        : "invalid float literal";
}
fmt::Result ParseFloatError::fmt_display(fmt::Formatter& f) const {
  return f.pad(description());
}
fmt::Result ParseFloatError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("ParseFloatError").field("kind", kind_).finish();
}

namespace {
// The empty private field of ParseBoolError.
struct Unit {
  // Gives the field builder something to call for a value that holds no data.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
};
} // namespace

Str ParseBoolError::description() const noexcept {
  return "provided string was not `true` or `false`";
}
fmt::Result ParseBoolError::fmt_display(fmt::Formatter& f) const {
  return f.pad(description());
}
fmt::Result ParseBoolError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("ParseBoolError").field("_priv", Unit{}).finish();
}

fmt::Result fmt_debug(CharErrorKind k, fmt::Formatter& f) {
  return f.write_str(k == CharErrorKind::EmptyString ? "EmptyString" : "TooManyChars");
}
Str ParseCharError::description() const noexcept {
  return kind_ == CharErrorKind::EmptyString ? "cannot parse char from empty string"
                                             : "too many characters in string";
}
fmt::Result ParseCharError::fmt_display(fmt::Formatter& f) const {
  return f.pad(description());
}
fmt::Result ParseCharError::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("ParseCharError").field("kind", kind_).finish();
}

// Compares the whole text exactly: "True", " true", "1" and the empty text all end in the error.
Result<bool, ParseBoolError> parse_bool(Str text) {
  if (text == Str("true")) return true;
  if (text == Str("false")) return false;
  return Err(ParseBoolError{});
}

Result<char32_t, ParseCharError> parse_char(Str text) {
  // Must come before the read of byte 0, which an empty text does not have.
  if (text.is_empty()) return Err(ParseCharError(CharErrorKind::EmptyString));
  // The text is valid UTF-8, so the lead byte gives the length of the first character.
  unsigned char b = text.byte(0);
  usize n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // In valid text the first character is complete, so a differing length means more characters
  // follow: "ab" has n = 1 but length 2.
  if (text.len() != n) return Err(ParseCharError(CharErrorKind::TooManyChars));
  if (n == 1) return char32_t(b);
  // Indexed by n. The masks strip the length marker from the lead byte; entries 0 and 1 are
  // fillers, as n is at least 2 here.
  static constexpr unsigned char LEAD_MASK[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t c = b & LEAD_MASK[n];
  // Each continuation byte adds its low six bits. For E2 82 AC, c starts as 2, becomes 0x82, then
  // 0x20AC.
  for (usize i = 1; i < n; ++i) c = (c << 6) | (text.byte(i) & 0x3F);
  return c;
}

} // namespace tavo::num
