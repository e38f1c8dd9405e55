// layer: core
// The freestanding side of a panic without the template engine: where it happened (Location and
// the caller-location macros), what the panic implementation receives (PanicInfo), and the entry
// points that checks call when they fail. Containers include this; tavo/panic.hpp adds the
// panic macros, which expand message templates. Nothing here prints, allocates or unwinds.
#pragma once

#include <typeinfo>

#include <tavo/fmt/core.hpp>

#if !defined(__clang__)
#include <source_location>
#endif

namespace tavo::inline TAVO_ABI {

// A position in the caller's source. Locations refer to static file names.
class Location {
 public:
  static constexpr Location internal_constructor(Str file, std::uint32_t line,
                                                 std::uint32_t col) noexcept {
    return Location(file, line, col);
  }
  constexpr Str file() const noexcept { return file_; }
  constexpr std::uint32_t line() const noexcept { return line_; }
  constexpr std::uint32_t column() const noexcept { return col_; }

  friend TAVO_API fmt::Result fmt_display(const Location& l, fmt::Formatter& f);
  friend TAVO_API fmt::Result fmt_debug(const Location& l, fmt::Formatter& f);

 private:
  constexpr Location(Str file, std::uint32_t line, std::uint32_t col) noexcept
      : file_(file), line_(line), col_(col) {}
  Str file_;
  std::uint32_t line_;
  std::uint32_t col_;
};

// The caller's location. Operations that report failures at their caller's position take it as
// a defaulted last parameter: TAVO_CALLER_PARAMS in the declaration, TAVO_CALLER in the body.
// (clang 14 with libstdc++ 12 has no usable std::source_location, hence the builtins there.)
// The column of a call differs between the compilers: g++ gives the call's opening parenthesis,
// clang the start of the called expression.
#if defined(__clang__)
#define TAVO_CALLER_PARAMS                                                                         \
  const char *tavo_caller_file_ = __builtin_FILE(), unsigned tavo_caller_line_ = __builtin_LINE(), \
             unsigned tavo_caller_col_ = __builtin_COLUMN()
#define TAVO_CALLER                                                                                \
  ::tavo::Location::internal_constructor(tavo_caller_file_, tavo_caller_line_, tavo_caller_col_)
#define TAVO_SITE_ __builtin_FILE(), __builtin_LINE(), __builtin_COLUMN()
#else
#define TAVO_CALLER_PARAMS std::source_location tavo_caller_ = std::source_location::current()
#define TAVO_CALLER                                                                                \
  ::tavo::Location::internal_constructor(tavo_caller_.file_name(), tavo_caller_.line(),            \
                                         tavo_caller_.column())
#define TAVO_SITE_                                                                                 \
  std::source_location::current().file_name(), std::source_location::current().line(),             \
      std::source_location::current().column()
#endif

namespace panicking::detail {
// Where a macro is written. TAVO_HERE and the panic macros are object-like and take their site
// before any parenthesised arguments are read, so that it is the position of the macro's name
// under both compilers: clang would place a function-like macro's builtins at its closing
// parenthesis, and on its last line.
struct Site {
  const char* file;
  std::uint32_t line;
  std::uint32_t col;
  constexpr Location operator()() const noexcept {
    return Location::internal_constructor(file, line, col);
  }
};
} // namespace panicking::detail

// TAVO_HERE(): the Location where it is written.
#define TAVO_HERE                                                                                  \
  ::tavo::panicking::detail::Site {                                                                \
    TAVO_SITE_                                                                                     \
  }

// A dynamically typed value whose type can be asked: the payload of a panic.
class TAVO_API Any {
 public:
  virtual ~Any() = default;
  virtual const std::type_info& type_id() const noexcept = 0;
  template <class T>
  bool is() const noexcept {
    return type_id() == typeid(T);
  }
};

// The payload of the freestanding entry points: nothing.
class TAVO_API NoPayload final : public Any {
 public:
  const std::type_info& type_id() const noexcept override { return typeid(NoPayload); }
};

// A static string payload: the value of a panic with a fixed message.
class TAVO_API StrPayload final : public Any {
 public:
  explicit constexpr StrPayload(Str s) noexcept : text(s) {}
  const std::type_info& type_id() const noexcept override { return typeid(Str); }
  Str text;
};

class TAVO_API PanicInfo {
 public:
  PanicInfo(const fmt::Arguments* message, const Location& location) noexcept;
  const Any& payload() const noexcept { return *payload_; }
  const fmt::Arguments* message() const noexcept { return message_; }
  const Location& location() const noexcept { return *location_; }
  void set_payload(const Any& payload) noexcept { payload_ = &payload; }

  friend TAVO_API fmt::Result fmt_display(const PanicInfo& p, fmt::Formatter& f);
  friend TAVO_API fmt::Result fmt_debug(const PanicInfo& p, fmt::Formatter& f);

 private:
  const Any* payload_;
  const fmt::Arguments* message_;
  const Location* location_;
};

} // namespace tavo

// The panic implementation; never returns. The platform layer defines it.
extern "C" [[noreturn]] TAVO_API void tavo_begin_unwind(const tavo::PanicInfo* info);

namespace tavo::inline TAVO_ABI {

namespace panicking {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic(Str message, const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic_fmt(const fmt::Arguments& message,
                                                              const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic_bounds_check(usize index, usize len,
                                                                       const Location& loc);
// "assertion failed: `(left == right)`..." (equal) or its "!=" form, with an optional detail.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void assert_failed(bool equal, fmt::ArgumentV1 left,
                                                                  fmt::ArgumentV1 right,
                                                                  const fmt::Arguments* detail,
                                                                  const Location& loc);
// "internal error: entered unreachable code: {}" with the detail.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void unreachable_fmt(const fmt::Arguments& detail,
                                                                    const Location& loc);
} // namespace panicking

namespace slice::index {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
slice_start_index_len_fail(usize start, usize len, const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_end_index_len_fail(usize end, usize len,
                                                                             const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_index_order_fail(usize start, usize end,
                                                                           const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
slice_start_index_overflow_fail(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
slice_end_index_overflow_fail(const Location& loc);
} // namespace slice::index

namespace slice {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void len_mismatch_fail(usize dst_len, usize src_len,
                                                                      const Location& loc);
}

namespace str {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_error_fail(Str s, usize begin, usize end,
                                                                     const Location& loc);
namespace traits {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void str_index_overflow_fail(const Location& loc);
}
} // namespace str

namespace option {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void expect_failed(Str message, const Location& loc);
// `value` is the present value's Debug operation.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
expect_none_failed(Str message, fmt::ArgumentV1 value, const Location& loc);
} // namespace option

namespace result {
// `error` is the error value's Debug operation.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
unwrap_failed(Str message, fmt::ArgumentV1 error, const Location& loc);
} // namespace result

// Fixed messages of compiled checks and of the library's own required-value checks.
namespace panic_messages {
inline constexpr Str DIVIDE_BY_ZERO = "attempt to divide by zero";
inline constexpr Str REMAINDER_BY_ZERO =
    "attempt to calculate the remainder with a divisor of zero";
inline constexpr Str OPTION_UNWRAP_NONE = "called `Option::unwrap()` on a `None` value";
inline constexpr Str RESULT_UNWRAP_ERR = "called `Result::unwrap()` on an `Err` value";
inline constexpr Str RESULT_UNWRAP_ERR_ON_OK = "called `Result::unwrap_err()` on an `Ok` value";
inline constexpr Str UNREACHABLE = "internal error: entered unreachable code";
} // namespace panic_messages

} // namespace tavo
