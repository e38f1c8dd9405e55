// layer: core
/// \file
/// Pre-rendered number text as a short list of parts (runs of zeros, small numbers, copied bytes),
/// so that numbers can be padded without building a string first.
///
/// Machinery of number padding (Formatter::pad_formatted_parts), all in `detail`: no user API.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <optional>
#include <span>

#include <tavo/fmt/core.hpp>

namespace tavo::inline TAVO_ABI::fmt::detail {

class Part {
 public:
  enum class Kind : std::uint8_t { Zero, Num, Copy };

  static constexpr Part zero(usize n) noexcept { return Part(Kind::Zero, n, 0, nullptr); }
  static constexpr Part num(std::uint16_t v) noexcept { return Part(Kind::Num, 0, v, nullptr); }
  static constexpr Part copy(const char* bytes, usize n) noexcept {
    return Part(Kind::Copy, n, 0, bytes);
  }
  static constexpr Part copy(Str s) noexcept { return copy(s.data(), s.len()); }

  constexpr Kind kind() const noexcept { return kind_; }
  // Zero: the count of zeros; Copy: the byte count.
  constexpr usize count() const noexcept { return n_; }
  constexpr std::uint16_t value() const noexcept { return v_; }
  constexpr const char* bytes() const noexcept { return bytes_; }

  // Byte length of the rendered part.
  constexpr usize len() const noexcept {
    switch (kind_) {
    case Kind::Zero: return n_;
    case Kind::Num: return v_ < 10 ? 1 : v_ < 100 ? 2 : v_ < 1000 ? 3 : v_ < 10000 ? 4 : 5;
    case Kind::Copy: return n_;
    }
    return 0;
  }
  // Renders into `out`; nothing when `out` is too short.
  TAVO_API std::optional<usize> write(std::span<char> out) const noexcept;

 private:
  constexpr Part(Kind k, usize n, std::uint16_t v, const char* b) noexcept
      : kind_(k), v_(v), n_(n), bytes_(b) {}
  Kind kind_;
  std::uint16_t v_;
  usize n_;
  const char* bytes_;
};

// A sign ("", "-" or "+") and the parts that follow it.
struct Formatted {
  Str sign;
  std::span<const Part> parts;

  // Saturates: a huge precision makes a Zero part of nearly usize max zeros.
  constexpr usize len() const noexcept {
    usize n = sign.len();
    for (const Part& p : parts) {
      usize l = p.len();
      n = l > ~usize(0) - n ? ~usize(0) : n + l;
    }
    return n;
  }
  TAVO_API std::optional<usize> write(std::span<char> out) const noexcept;
};

} // namespace tavo::fmt::detail
