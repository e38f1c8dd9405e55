// Display and Debug of a byte's escape.
#include <tavo/ascii.hpp>
#include <tavo/detail/try.hpp>

namespace tavo::inline TAVO_ABI::ascii {

fmt::Result fmt_display(const EscapeDefault& e, fmt::Formatter& f) {
  EscapeDefault rest = e;
  while (auto b = rest.next()) TAVO_TRY(f.write_char(*b));
  return {};
}
fmt::Result fmt_debug(const EscapeDefault&, fmt::Formatter& f) {
  return f.debug_struct("EscapeDefault").finish_non_exhaustive();
}

} // namespace tavo::ascii
