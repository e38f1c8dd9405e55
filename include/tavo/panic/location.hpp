// layer: core
/// \file
/// Where a panic happened: Location, and the macros by which an operation takes its caller's
/// location. The format core includes this too, since its Result reports at the caller.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
#pragma once

#include <cstdint>

#include <tavo/config.hpp>
#include <tavo/str.hpp>

#if !defined(__clang__)
#include <source_location>
#endif

namespace tavo::inline TAVO_ABI {

namespace fmt {
class Result;
class Formatter;
} // namespace fmt

/// A position in the caller's source: file, line and column. Locations refer to static file
/// names; a trivially copyable value.
class Location {
 public:
  /// For compiled code: the location of a call site, as the compiler records it.
  static constexpr Location internal_constructor(Str file, std::uint32_t line,
                                                 std::uint32_t col) noexcept {
    return Location(file, line, col);
  }
  /// The source file's name, as the compiler gave it.
  constexpr Str file() const noexcept { return file_; }
  /// The line, from 1.
  constexpr std::uint32_t line() const noexcept { return line_; }
  /// The column, from 1.
  constexpr std::uint32_t column() const noexcept { return col_; }

  /// `file:line:column`.
  friend TAVO_API fmt::Result fmt_display(const Location& l, fmt::Formatter& f);
  /// `Location { file: "a.cpp", line: 3, col: 7 }`.
  friend TAVO_API fmt::Result fmt_debug(const Location& l, fmt::Formatter& f);

 private:
  constexpr Location(Str file, std::uint32_t line, std::uint32_t col) noexcept
      : file_(file), line_(line), col_(col) {}
  Str file_;
  std::uint32_t line_;
  std::uint32_t col_;
};

} // namespace tavo

// The caller's location. Operations that report failures at their caller's position take it as
// a defaulted last parameter: TAVO_CALLER_PARAMS in the declaration, TAVO_CALLER in the body.
// The column of a call differs between the compilers: g++ gives the call's opening parenthesis,
// clang the start of the called expression.
// clang 14 with libstdc++ 12 has no usable std::source_location, hence the builtins there.
#if defined(__clang__)
/// The defaulted trailing parameter that captures the caller's location.
#define TAVO_CALLER_PARAMS                                                                         \
  const char *tavo_caller_file_ = __builtin_FILE(), unsigned tavo_caller_line_ = __builtin_LINE(), \
             unsigned tavo_caller_col_ = __builtin_COLUMN()
/// The caller's location, as a `Location`, in the body of a function declared with
/// `TAVO_CALLER_PARAMS`.
#define TAVO_CALLER                                                                                \
  ::tavo::Location::internal_constructor(tavo_caller_file_, tavo_caller_line_, tavo_caller_col_)
#define TAVO_SITE_ __builtin_FILE(), __builtin_LINE(), __builtin_COLUMN()
#else
/// The defaulted trailing parameter that captures the caller's location.
#define TAVO_CALLER_PARAMS std::source_location tavo_caller_ = std::source_location::current()
/// The caller's location, as a `Location`, in the body of a function declared with
/// `TAVO_CALLER_PARAMS`.
#define TAVO_CALLER                                                                                \
  ::tavo::Location::internal_constructor(tavo_caller_.file_name(), tavo_caller_.line(),            \
                                         tavo_caller_.column())
#define TAVO_SITE_                                                                                 \
  std::source_location::current().file_name(), std::source_location::current().line(),             \
      std::source_location::current().column()
#endif
