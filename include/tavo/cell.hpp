// layer: core
// The errors of the single-threaded mutable cell's fallible borrows.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::cell {

// The cell is mutably borrowed, so it cannot be borrowed at all.
struct BorrowError {
  Str description() const noexcept { return "already mutably borrowed"; }
  friend TAVO_API fmt::Result fmt_display(const BorrowError& e, fmt::Formatter& f);
  friend TAVO_API fmt::Result fmt_debug(const BorrowError& e, fmt::Formatter& f);
};

// The cell is borrowed, so it cannot be borrowed mutably.
struct BorrowMutError {
  Str description() const noexcept { return "already borrowed"; }
  friend TAVO_API fmt::Result fmt_display(const BorrowMutError& e, fmt::Formatter& f);
  friend TAVO_API fmt::Result fmt_debug(const BorrowMutError& e, fmt::Formatter& f);
};

// What a cell's Debug shows in place of its value while it is mutably borrowed.
inline constexpr Str BORROWED_PLACEHOLDER = "<borrowed>";

} // namespace tavo::cell
