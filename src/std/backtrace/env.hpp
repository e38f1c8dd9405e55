// What a panic report prints after its first line, from TAVO_BACKTRACE (read once, cached), and
// the one place where the report hands over to the backtrace printer.
#pragma once

#include <cstdint>

#include <tavo/backtrace.hpp>
#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::backtrace {

struct TavoBacktrace {
  enum Kind : std::uint8_t { Print, Disabled, RuntimeDisabled };
  Kind kind;
  PrintFmt format = PrintFmt::Short; // for Print
};

// Unset or "0": RuntimeDisabled; "full": Print(Full); any other value, the empty one too:
// Print(Short).
TavoBacktrace tavo_backtrace_env();

namespace detail {
// Writes the live backtrace of the calling thread in `format` to `out`, under the backtrace
// printing lock. Write errors are ignored.
void print_panic_backtrace(fmt::Write& out, PrintFmt format);
} // namespace detail

} // namespace tavo::backtrace
