// The printable test: per plane, singleton code points grouped by high byte, then a table of
// alternating printable / non-printable range lengths; whole ranges above plane 1.
#include <tavo/panic.hpp>
#include <tavo/unicode.hpp>

#include "core/unicode/tables/printable_tables.hpp"

namespace tavo::inline TAVO_ABI::unicode::printable {

namespace {

template <usize U, usize L, usize N>
bool check(std::uint16_t x, const std::uint8_t (&uppers)[U][2], const std::uint8_t (&lowers)[L],
           const std::uint8_t (&normal)[N]) {
  const std::uint8_t xupper = static_cast<std::uint8_t>(x >> 8);
  usize lower_start = 0;
  for (const auto& pair : uppers) {
    const usize lower_end = lower_start + pair[1];
    if (xupper == pair[0]) {
      for (usize i = lower_start; i < lower_end; ++i)
        if (lowers[i] == static_cast<std::uint8_t>(x)) return false;
    } else if (xupper < pair[0]) {
      break;
    }
    lower_start = lower_end;
  }
  std::int32_t rest = x;
  bool current = true;
  for (usize i = 0; i < N;) {
    std::int32_t len = normal[i++];
    if (len & 0x80) {
      // The generator never ends a table inside a two-byte length.
      if (i == N) panicking::panic("called `Option::unwrap()` on a `None` value", TAVO_HERE());
      len = ((len & 0x7F) << 8) | normal[i++];
    }
    rest -= len;
    if (rest < 0) break;
    current = !current;
  }
  return current;
}

} // namespace

bool is_printable(char32_t c) {
  // Plain ASCII needs no tables.
  if (c < 0x7F) return c >= 0x20;
  if (c < 0x10000)
    return check(static_cast<std::uint16_t>(c), tables::SINGLETONS0U, tables::SINGLETONS0L,
                 tables::NORMAL0);
  if (c < 0x20000)
    return check(static_cast<std::uint16_t>(c), tables::SINGLETONS1U, tables::SINGLETONS1L,
                 tables::NORMAL1);
  for (const auto& r : tables::EXTRA_NON_PRINTABLE)
    if (c >= r[0] && c < r[1]) return false;
  return true;
}

} // namespace tavo::unicode::printable
