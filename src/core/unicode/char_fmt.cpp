// Display and Debug of the character errors and iterators.
#include <tavo/chars.hpp>

namespace tavo::inline TAVO_ABI::chars {

namespace {
// Prints as an empty pair of parentheses, which gives CharTryFromError's Debug form a field
// although the error's contents are not shown.
struct Unit {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
};
} // namespace

fmt::Result fmt_display(const CharTryFromError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}
fmt::Result fmt_debug(const CharTryFromError&, fmt::Formatter& f) {
  return f.debug_tuple("CharTryFromError").field(Unit{}).finish();
}

fmt::Result fmt_debug(EscapeUnicodeState s, fmt::Formatter& f) {
  // Indexed by the enumerator's numeric value, so the order must match EscapeUnicodeState: 0
  // prints Done, 5 prints Backslash. A state added there but not here would read past the end.
  static constexpr Str names[] = {"Done", "RightBrace", "Value", "LeftBrace", "Type", "Backslash"};
  return f.write_str(names[static_cast<usize>(s)]);
}

fmt::Result fmt_debug(const EscapeUnicode& e, fmt::Formatter& f) {
  return f.debug_struct("EscapeUnicode")
      .field("c", e.c())
      .field("state", e.state())
      .field("hex_digit_idx", e.hex_digit_idx())
      .finish();
}

fmt::Result fmt_debug(const EscapeDefaultState& s, fmt::Formatter& f) {
  using K = EscapeDefaultState::Kind;
  // Done has no value to show, so it leaves the switch and is written as a bare name below.
  switch (s.kind()) {
  case K::Backslash: return f.debug_tuple("Backslash").field(s.value()).finish();
  case K::Char: return f.debug_tuple("Char").field(s.value()).finish();
  case K::Unicode: return f.debug_tuple("Unicode").field(s.escape_unicode()).finish();
  case K::Done: break;
  }
  return f.write_str("Done");
}

fmt::Result fmt_debug(const EscapeDefault& e, fmt::Formatter& f) {
  return f.debug_struct("EscapeDefault").field("state", e.state()).finish();
}

fmt::Result fmt_debug(const EscapeDebug& e, fmt::Formatter& f) {
  return f.debug_tuple("EscapeDebug").field(e.inner()).finish();
}

fmt::Result fmt_debug(const CaseMappingIter& it, fmt::Formatter& f) {
  static constexpr Str names[] = {"Zero", "One", "Two", "Three"};
  // The length must be 0 to 3 to stay inside names, and it is read before any character is taken.
  // With two left, the name is Two and the loop adds two fields; it drains a copy because next()
  // advances the iterator and the caller's must not move.
  auto t = f.debug_tuple(names[it.len()]);
  // The characters still to come are the last len() of the three slots.
  CaseMappingIter rest = it;
  while (auto c = rest.next()) t.field(*c);
  return t.finish();
}

fmt::Result fmt_debug(const ToLowercase& e, fmt::Formatter& f) {
  return f.debug_tuple("ToLowercase").field(e.inner()).finish();
}
fmt::Result fmt_debug(const ToUppercase& e, fmt::Formatter& f) {
  return f.debug_tuple("ToUppercase").field(e.inner()).finish();
}

} // namespace tavo::chars
