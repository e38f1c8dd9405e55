// layer: core
/// \file
/// \brief The freestanding side of a panic: `Location`, the payload interface `Any`,
/// `PanicInfo`, the caller-location macros, and the entry points that failed checks call.
///
/// Containers include this header; tavo/panic.hpp adds the panic macros, which expand message
/// templates, and tavo/panic/runtime.hpp catches panics. Nothing here prints, allocates or
/// unwinds: every entry point builds a `PanicInfo` and calls `tavo_begin_unwind`.
///
/// Operations that report a failure at their caller's position take the caller's location as a
/// defaulted last parameter: `TAVO_CALLER_PARAMS` in the declaration, `TAVO_CALLER` in the body.
/// The column of a call differs between the compilers: g++ gives the call's opening
/// parenthesis, clang the start of the called expression.
///
/// Example (examples/doc/panic_catch.cpp):
/// \include panic_catch.cpp
///
/// For compiled code, after the user API: `Location::internal_constructor`, `tavo_begin_unwind`
/// and the entry points of compiled checks (`panicking::panic`, `panic_bounds_check`, the slice
/// and string index failures, `option::expect_failed`, `result::unwrap_failed`) with their
/// fixed messages (`panic_messages`).
#pragma once

#include <typeinfo>

#include <tavo/fmt/core.hpp>
#include <tavo/panic/location.hpp>

namespace tavo::inline TAVO_ABI {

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

/// `TAVO_HERE()`: the `Location` where it is written (the position of its name, under both
/// compilers).
#define TAVO_HERE                                                                                  \
  ::tavo::panicking::detail::Site {                                                                \
    TAVO_SITE_                                                                                     \
  }

/// A dynamically typed value whose type can be asked: the payload of a panic. See
/// tavo/panic/payload.hpp for `AnyValue`, `downcast_ref` and `make_payload`.
class TAVO_API Any {
 public:
  /// Destroys the value.
  virtual ~Any() = default;
  /// The type of the value held.
  virtual const std::type_info& type_id() const noexcept = 0;
  /// Whether the value held is a `T`.
  template <class T>
  bool is() const noexcept {
    return type_id() == typeid(T);
  }
};

/// The payload of the freestanding entry points: nothing.
class TAVO_API NoPayload final : public Any {
 public:
  /// `typeid(NoPayload)`.
  const std::type_info& type_id() const noexcept override { return typeid(NoPayload); }
};

/// A static string payload: the value of a panic with a fixed message (`is<Str>()` is true).
class TAVO_API StrPayload final : public Any {
 public:
  /// The payload `s`, which must outlive it.
  explicit constexpr StrPayload(Str s) noexcept : text(s) {}
  /// `typeid(Str)`.
  const std::type_info& type_id() const noexcept override { return typeid(Str); }
  /// The text.
  Str text;
};

/// What the panic implementation and a panic hook receive: the payload, the message (a template
/// with its arguments, when there is one) and the location. Valid only during the hook's call.
class TAVO_API PanicInfo {
 public:
  /// A panic with the message (null for none) at `location`, with no payload yet; both must
  /// outlive it.
  PanicInfo(const fmt::Arguments* message, const Location& location) noexcept;
  /// The payload (a `NoPayload` until the runtime sets one).
  const Any& payload() const noexcept { return *payload_; }
  /// The message, or null.
  const fmt::Arguments* message() const noexcept { return message_; }
  /// Where the panic happened.
  const Location& location() const noexcept { return *location_; }
  /// Sets the payload, which must outlive the info.
  void set_payload(const Any& payload) noexcept { payload_ = &payload; }

  /// "panicked at 'message', file:line:col" (the message, else a static string payload, else no
  /// quoted part).
  friend TAVO_API fmt::Result fmt_display(const PanicInfo& p, fmt::Formatter& f);
  /// The Debug form. Shows `PanicInfo { payload: Any, message: .., location: .. }`.
  friend TAVO_API fmt::Result fmt_debug(const PanicInfo& p, fmt::Formatter& f);

 private:
  const Any* payload_;
  const fmt::Arguments* message_;
  const Location* location_;
};

} // namespace tavo

/// For compiled code: the panic implementation, which every panic calls; never returns. The
/// platform layer defines it (tavo/panic/runtime.hpp): it counts the panic, runs the hook and
/// unwinds.
extern "C" [[noreturn]] TAVO_API void tavo_begin_unwind(const tavo::PanicInfo* info);

namespace tavo::inline TAVO_ABI {

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The entry points that compiled checks call when they fail, each with its fixed message; all
/// panic at `loc` and never return.
/// @{
namespace panicking {
/// Panics with `message` (a static string).
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic(Str message, const Location& loc);
/// Panics with the expanded message.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic_fmt(const fmt::Arguments& message,
                                                              const Location& loc);
/// "index out of bounds: the len is {} but the index is {}".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void panic_bounds_check(usize index, usize len,
                                                                       const Location& loc);
/// "assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`" (`equal`) or its "!="
/// form, with ": {}" and the detail when there is one.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void assert_failed(bool equal, fmt::ArgumentV1 left,
                                                                  fmt::ArgumentV1 right,
                                                                  const fmt::Arguments* detail,
                                                                  const Location& loc);
/// "internal error: entered unreachable code: {}" with the detail.
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void unreachable_fmt(const fmt::Arguments& detail,
                                                                    const Location& loc);
} // namespace panicking

namespace slice::index {
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
/// "range start index {} out of range for slice of length {}".
slice_start_index_len_fail(usize start, usize len, const Location& loc);
/// "range end index {} out of range for slice of length {}".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_end_index_len_fail(usize end, usize len,
                                                                             const Location& loc);
/// "slice index starts at {} but ends at {}".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_index_order_fail(usize start, usize end,
                                                                           const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
/// "attempted to index slice from after maximum usize".
slice_start_index_overflow_fail(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
/// "attempted to index slice up to maximum usize".
slice_end_index_overflow_fail(const Location& loc);
} // namespace slice::index

namespace slice {
/// "source slice length ({}) does not match destination slice length ({})".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void len_mismatch_fail(usize dst_len, usize src_len,
                                                                      const Location& loc);
}

namespace str {
/// The failed slicing of `s` at [begin, end): "byte index {} is out of bounds of `{}`", "begin <=
/// end ({} <= {}) when slicing `{}`" or "byte index {} is not a char boundary; it is inside {:?}
/// (bytes {:?}) of `{}`", the text cut after 256 bytes with "[...]".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void slice_error_fail(Str s, usize begin, usize end,
                                                                     const Location& loc);
namespace traits {
/// "attempted to index str up to maximum usize".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void str_index_overflow_fail(const Location& loc);
}
} // namespace str

namespace option {
/// The message alone (a failed `expect`, or "called `Option::unwrap()` on a `None` value").
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void expect_failed(Str message, const Location& loc);
/// "{}: {:?}": the message and the present value's Debug form (`value`).
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
expect_none_failed(Str message, fmt::ArgumentV1 value, const Location& loc);
} // namespace option

namespace result {
/// "{}: {:?}": the message and the error's Debug form (`error`).
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void
unwrap_failed(Str message, fmt::ArgumentV1 error, const Location& loc);
} // namespace result

/// The fixed messages of compiled checks and of the library's own required-value checks.
namespace panic_messages {
/// An integer division by zero.
inline constexpr Str DIVIDE_BY_ZERO = "attempt to divide by zero";
/// An integer remainder by zero.
inline constexpr Str REMAINDER_BY_ZERO =
    "attempt to calculate the remainder with a divisor of zero";
/// `unwrap` of an empty optional.
inline constexpr Str OPTION_UNWRAP_NONE = "called `Option::unwrap()` on a `None` value";
/// `unwrap` of an error result (followed by ": " and the error's Debug form).
inline constexpr Str RESULT_UNWRAP_ERR = "called `Result::unwrap()` on an `Err` value";
/// `unwrap_err` of a value result.
inline constexpr Str RESULT_UNWRAP_ERR_ON_OK = "called `Result::unwrap_err()` on an `Ok` value";
/// `join()` of a thread handle already joined (or moved from).
inline constexpr Str JOIN_HANDLE_JOINED =
    "called `join()` on a thread handle that was already joined";
/// Code that must be unreachable was reached.
inline constexpr Str UNREACHABLE = "internal error: entered unreachable code";
} // namespace panic_messages

/// @}

} // namespace tavo
