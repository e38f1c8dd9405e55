// The errors of the cell's fallible borrows: Display pads its text, Debug is the type's name.
#include <tavo/cell.hpp>

namespace tavo::cell {

fmt::Result fmt_display(const BorrowError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}
fmt::Result fmt_debug(const BorrowError&, fmt::Formatter& f) {
  return f.write_str("BorrowError");
}

fmt::Result fmt_display(const BorrowMutError& e, fmt::Formatter& f) {
  return f.pad(e.description());
}
fmt::Result fmt_debug(const BorrowMutError&, fmt::Formatter& f) {
  return f.write_str("BorrowMutError");
}

} // namespace tavo::cell
