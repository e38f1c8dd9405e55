// UTF-8 validation variants side by side: the portable word-at-a-time loop and the wider vector
// loops for x86-64, in one dispatch table that run_utf8_validation resolves once; tests run every
// variant against the portable one.
#pragma once

#include <span>

#include <tavo/str/utf8.hpp>

#include "core/dispatch/dispatch.hpp"

namespace tavo::inline TAVO_ABI::str::detail {

// The second byte a lead byte allows (every other byte of a sequence is 0x80-0xBF).
inline bool second_byte_ok(std::uint8_t lead, std::uint8_t b) noexcept {
  switch (lead) {
  case 0xE0: return b >= 0xA0 && b <= 0xBF;
  case 0xED: return b >= 0x80 && b <= 0x9F;
  case 0xF0: return b >= 0x90 && b <= 0xBF;
  case 0xF4: return b >= 0x80 && b <= 0x8F;
  default: return b >= 0x80 && b <= 0xBF;
  }
}

// Checks the multi-byte sequence whose lead is at `start` and moves `index` past it, or gives
// its error: a byte missing at the end -> no error_len; a wrong lead or second byte -> 1, a
// wrong third byte -> 2, a wrong fourth byte -> 3.
inline std::optional<Utf8Error> check_sequence(const std::uint8_t* v, usize len, usize start,
                                               usize& index) noexcept {
  const std::uint8_t first = v[start];
  const usize w = UTF8_CHAR_WIDTH[first];
  if (w < 2) return Utf8Error(start, 1);
  if (start + 1 >= len) return Utf8Error(start, std::nullopt);
  if (w == 2 ? !is_continuation_byte(v[start + 1]) : !second_byte_ok(first, v[start + 1]))
    return Utf8Error(start, 1);
  if (w >= 3) {
    if (start + 2 >= len) return Utf8Error(start, std::nullopt);
    if (!is_continuation_byte(v[start + 2])) return Utf8Error(start, 2);
  }
  if (w == 4) {
    if (start + 3 >= len) return Utf8Error(start, std::nullopt);
    if (!is_continuation_byte(v[start + 3])) return Utf8Error(start, 3);
  }
  index = start + w;
  return std::nullopt;
}

using ValidateFn = std::optional<Utf8Error> (*)(const std::uint8_t*, usize) noexcept;

std::optional<Utf8Error> validate_portable(const std::uint8_t* v, usize len) noexcept;

// Every variant compiled into this build, the portable one first, widest last.
TAVO_API std::span<const dispatch::Variant<ValidateFn>> utf8_variants() noexcept;

} // namespace tavo::str::detail
