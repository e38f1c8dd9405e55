// The errors of the cell's fallible borrows (Display pads its text, Debug is the type's name) and
// the failures of its checked borrows.
#include <tavo/cell.hpp>

namespace tavo::inline TAVO_ABI::cell {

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

namespace tavo::inline TAVO_ABI::cell::detail {

void borrow_failed(const Location& loc) {
  result::unwrap_failed("already mutably borrowed", fmt::debug_arg(BorrowError{}), loc);
}
void borrow_mut_failed(const Location& loc) {
  result::unwrap_failed("already borrowed", fmt::debug_arg(BorrowMutError{}), loc);
}

} // namespace tavo::cell::detail
