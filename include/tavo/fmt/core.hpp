// layer: core
/// \file
/// The text sink interface (Write), the per-placeholder state handed to formatting operations
/// (Formatter) and the expansion of a template into a sink (write); then, for compiled code, the
/// records of a pre-compiled template (Arguments, ArgumentSpec, CountSpec, ArgumentV1 and the
/// count_marker of count arguments). Users write templates as `"..."_f` literals
/// (tavo/fmt/template.hpp), which build these records at compile time.
///
/// Example (examples/doc/fmt.cpp):
/// \include fmt.cpp
#pragma once

#include <optional>
#include <span>

#include <tavo/config.hpp>
#include <tavo/panic/location.hpp>
#include <tavo/str.hpp>

/// The format engine: templates, sinks, Formatter, and the formatting of values.
namespace tavo::inline TAVO_ABI::fmt {

/// Formatting failed; nothing more is known. Sinks with richer errors keep them aside.
/// A formatting operation that fails returns it; the expansion stops there.
struct Error {
  /// All fmt::Errors are equal.
  friend constexpr bool operator==(Error, Error) noexcept { return true; }
};

class Result;
namespace detail {
// The panics of Result's checked operations, out of line and cold: unwrap()'s text (or the
// message of expect()) with the error's Debug form "Error", and unwrap_err()'s with "()".
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void result_unwrap_failed(const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void result_expect_failed(Str message,
                                                                         const Location& loc);
[[noreturn]] TAVO_API TAVO_COLD TAVO_MACHINERY void result_unwrap_err_failed(const Location& loc);
} // namespace detail

/// Success or fmt::Error. One byte, returned in a register. Its checked operations are those of
/// tavo::Result<void, fmt::Error>, with the same panic texts at the caller's location.
class [[nodiscard]] Result {
 public:
  /// Success.
  constexpr Result() noexcept = default;
  /// The failure.
  constexpr Result(Error) noexcept : err_(true) {}
  /// Whether it is a success.
  constexpr bool is_ok() const noexcept { return !err_; }
  /// Whether it is the failure.
  constexpr bool is_err() const noexcept { return err_; }
  /// Whether it is a success.
  constexpr explicit operator bool() const noexcept { return !err_; }
  /// Whether both succeeded or both failed.
  friend constexpr bool operator==(Result a, Result b) noexcept { return a.err_ == b.err_; }

  /// Nothing, or a panic: "called `Result::unwrap()` on an `Err` value: Error".
  TAVO_MACHINERY void unwrap(TAVO_CALLER_PARAMS) const {
    if (err_) [[unlikely]]
      detail::result_unwrap_failed(TAVO_CALLER);
  }
  /// Nothing, or a panic: "<message>: Error".
  TAVO_MACHINERY void expect(Str message, TAVO_CALLER_PARAMS) const {
    if (err_) [[unlikely]]
      detail::result_expect_failed(message, TAVO_CALLER);
  }
  /// The error, or a panic: "called `Result::unwrap_err()` on an `Ok` value: ()". error() is
  /// the same check.
  TAVO_MACHINERY Error unwrap_err(TAVO_CALLER_PARAMS) const {
    if (!err_) [[unlikely]]
      detail::result_unwrap_err_failed(TAVO_CALLER);
    return Error{};
  }
  /// The error, checked: on a success, panics at the caller's location as Result's error() does.
  TAVO_MACHINERY Error error(TAVO_CALLER_PARAMS) const {
    if (!err_) [[unlikely]]
      detail::result_unwrap_err_failed(TAVO_CALLER);
    return Error{};
  }
  /// The error, if there is one.
  constexpr std::optional<Error> err() const noexcept {
    if (err_) return Error{};
    return std::nullopt;
  }

 private:
  bool err_ = false;
};

class Arguments;
class Formatter;

/// A text sink: where an expansion writes. Only write_str is required; a sink may fail, which
/// stops the expansion with fmt::Error (a sink with a richer error keeps it aside).
class TAVO_API Write {
 public:
  /// Destroys the sink.
  virtual ~Write() = default;
  /// Writes `s`, all of it, or fails.
  virtual Result write_str(Str s) = 0;
  /// Writes one character. By default: its UTF-8 bytes through write_str.
  virtual Result write_char(char32_t c);
  /// Expands `args` into this sink. By default: into this very sink, through write_str and
  /// write_char.
  virtual Result write_fmt(const Arguments& args);
};

/// The alignment a placeholder asks for: `<`, `>` or `^`.
enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };
/// The placeholder's align byte when the template gave none.
inline constexpr std::uint8_t ALIGN_UNKNOWN = 3;

/// The bits of Formatter::flags(), in the order of the template's options.
namespace flags {
/// `+`: always print a sign.
inline constexpr std::uint32_t SIGN_PLUS = 1u << 0;
/// `-`: print a minus only (the default; no number uses it differently).
inline constexpr std::uint32_t SIGN_MINUS = 1u << 1;
/// `#`: the alternate form (`0x` prefixes, pretty Debug).
inline constexpr std::uint32_t ALTERNATE = 1u << 2;
/// `0`: pad numbers with zeros after the sign and prefix.
inline constexpr std::uint32_t SIGN_AWARE_ZERO_PAD = 1u << 3;
/// `x?`: integers in Debug as lowercase hexadecimal.
inline constexpr std::uint32_t DEBUG_LOWER_HEX = 1u << 4;
/// `X?`: integers in Debug as uppercase hexadecimal.
inline constexpr std::uint32_t DEBUG_UPPER_HEX = 1u << 5;
} // namespace flags

/// Expands a template into a sink: its pieces and arguments in order, each argument with its
/// placeholder's options. Fails with the first failure of the sink or of a formatting operation.
TAVO_API Result write(Write& sink, const Arguments& args);

namespace detail {
struct Formatted;
}
class DebugStruct;
class DebugTuple;
class DebugList;
class DebugSet;
class DebugMap;

/// The state of one placeholder: its options (fill, alignment, width, precision, flags) and the
/// sink it writes to, which it does not own. Formatting operations receive one, read the options
/// and write through it.
class TAVO_API Formatter final : public Write {
 public:
  /// A formatter with no options over `sink`.
  explicit Formatter(Write& sink) noexcept : buf_(&sink) {}

  /// Writes `s` to the sink, ignoring the options.
  Result write_str(Str s) override { return buf_->write_str(s); }
  /// Writes `c` to the sink, ignoring the options.
  Result write_char(char32_t c) override { return buf_->write_char(c); }
  /// A nested expansion with a fresh state: this placeholder's options don't apply to it.
  Result write_fmt(const Arguments& args) override { return fmt::write(*buf_, args); }

  /// The flag bits (fmt::flags).
  std::uint32_t flags() const noexcept { return flags_; }
  /// The fill character (a space by default).
  char32_t fill() const noexcept { return fill_; }
  /// The alignment asked for, or nullopt when the template gave none.
  std::optional<Alignment> align() const noexcept {
    if (align_ > 2) return std::nullopt;
    return static_cast<Alignment>(align_);
  }
  /// The alignment byte: an Alignment, or ALIGN_UNKNOWN.
  std::uint8_t raw_align() const noexcept { return align_; }
  /// The minimum width in characters, if any.
  std::optional<usize> width() const noexcept { return width_; }
  /// The precision, if any: digits after the point for floats, characters kept for text.
  std::optional<usize> precision() const noexcept { return precision_; }
  /// @{
  /// Whether the corresponding flag (fmt::flags) is set.
  bool sign_plus() const noexcept { return flags_ & flags::SIGN_PLUS; }
  bool sign_minus() const noexcept { return flags_ & flags::SIGN_MINUS; }
  bool alternate() const noexcept { return flags_ & flags::ALTERNATE; }
  bool sign_aware_zero_pad() const noexcept { return flags_ & flags::SIGN_AWARE_ZERO_PAD; }
  bool debug_lower_hex() const noexcept { return flags_ & flags::DEBUG_LOWER_HEX; }
  bool debug_upper_hex() const noexcept { return flags_ & flags::DEBUG_UPPER_HEX; }

  /// @}
  /// @{
  /// Changes an option. Formatting operations may change them (and restore them).
  void set_flags(std::uint32_t v) noexcept { flags_ = v; }
  void set_fill(char32_t c) noexcept { fill_ = c; }
  void set_align(std::uint8_t a) noexcept { align_ = a; }
  void set_align(Alignment a) noexcept { align_ = static_cast<std::uint8_t>(a); }
  void set_width(std::optional<usize> w) noexcept { width_ = w; }
  void set_precision(std::optional<usize> p) noexcept { precision_ = p; }
  /// @}
  /// The same options over another sink: the child formatter of the Debug builders.
  Formatter with_sink(Write& sink) const noexcept {
    Formatter f(*this);
    f.buf_ = &sink;
    return f;
  }
  /// The sink it writes to.
  Write& sink() const noexcept { return *buf_; }

  /// Writes text with the options: the precision cuts it to that many characters, the width pads it
  /// with the fill character, on the right unless asked otherwise (left-aligned by default). The
  /// flags are ignored.
  Result pad(Str s);
  /// Writes a rendered integer with the options: sign (`-` when not `is_nonnegative`, `+` with
  /// SIGN_PLUS), `prefix` with ALTERNATE, then `digits`; the width pads it (right-aligned by
  /// default), with zeros after sign and prefix under SIGN_AWARE_ZERO_PAD.
  Result pad_integral(bool is_nonnegative, Str prefix, Str digits);
  /// Writes pre-rendered number parts (sign, then parts) padded to the width, right-aligned by
  /// default.
  Result pad_formatted_parts(const detail::Formatted& formatted);
  /// Writes pre-rendered number parts without padding.
  Result write_formatted_parts(const detail::Formatted& formatted);

  /// Starts the Debug form of a structure, `Name { a: 1, b: 2 }` (tavo/fmt/builders.hpp).
  DebugStruct debug_struct(Str name);
  /// Starts the Debug form of a tuple structure, `Name(1, 2)`.
  DebugTuple debug_tuple(Str name);
  /// Starts the Debug form of a list, `[1, 2]`.
  DebugList debug_list();
  /// Starts the Debug form of a set, `{1, 2}`.
  DebugSet debug_set();
  /// Starts the Debug form of a map, `{"a": 1}`.
  DebugMap debug_map();

 private:
  friend TAVO_API Result write(Write& sink, const Arguments& args);
  Result padding(usize pad, Alignment default_align, usize& post);

  std::optional<usize> width_;
  std::optional<usize> precision_;
  Write* buf_;
  std::uint32_t flags_ = 0;
  char32_t fill_ = U' ';
  std::uint8_t align_ = ALIGN_UNKNOWN;
};

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The records of a pre-compiled template, as the template compiler (the `_f` literals of
/// tavo/fmt/template.hpp, or the language's compiler) emits them.
/// @{

/// A width or precision of a placeholder: a literal count, the value of an argument, or none.
struct CountSpec {
  /// Where the count comes from.
  enum Tag : usize { Literal = 0, FromArgument = 1, Unspecified = 2 };
  /// The source of the count (a Tag).
  usize tag = Unspecified;
  /// The count (Literal) or the argument's index (FromArgument).
  usize value = 0;
};

/// One placeholder as the template compiler emits it.
struct ArgumentSpec {
  /// The index of the argument it formats.
  usize position = 0;
  /// The precision.
  CountSpec precision;
  /// The width.
  CountSpec width;
  /// The fill character.
  char32_t fill = U' ';
  /// The flag bits (fmt::flags).
  std::uint32_t flags = 0;
  /// The alignment (an Alignment, or ALIGN_UNKNOWN).
  std::uint8_t align = ALIGN_UNKNOWN;
};

/// A formatting operation: formats the value at `value` into `f`.
using FormatFn = Result (*)(const void* value, Formatter& f);

/// The distinguished operation of count arguments; compared by identity, never called for output.
TAVO_API Result count_marker(const void* value, Formatter& f);

/// One argument of a template: the value's address and its formatting operation.
struct ArgumentV1 {
  /// The value's address.
  const void* value;
  /// The formatting operation (count_marker for a count argument).
  FormatFn formatter;

  /// A count argument: `n` as a width or precision.
  static ArgumentV1 from_usize(const usize& n) noexcept { return {&n, &count_marker}; }
};

/// A template: its literal pieces, optional placeholder specs and arguments, all borrowed. Without
/// specs, placeholder i formats argument i with no options.
class Arguments {
 public:
  /// A template whose placeholders are plain and in order.
  constexpr Arguments(std::span<const Str> pieces, std::span<const ArgumentV1> args) noexcept
      : pieces_(pieces), specs_(nullptr), n_specs_(0), args_(args) {}
  /// A template with placeholder specs.
  constexpr Arguments(std::span<const Str> pieces, std::span<const ArgumentSpec> specs,
                      std::span<const ArgumentV1> args) noexcept
      : pieces_(pieces), specs_(specs.data() ? specs.data() : &NO_SPECS), n_specs_(specs.size()),
        args_(args) {}

  /// The literal pieces, one before each placeholder (and one after the last, if any).
  constexpr std::span<const Str> pieces() const noexcept { return pieces_; }
  /// Whether it carries placeholder specs.
  constexpr bool has_specs() const noexcept { return specs_ != nullptr; }
  /// The placeholder specs (empty without).
  constexpr std::span<const ArgumentSpec> specs() const noexcept { return {specs_, n_specs_}; }
  /// The arguments.
  constexpr std::span<const ArgumentV1> args() const noexcept { return args_; }

  /// The text itself when the template has no arguments and at most one piece.
  constexpr std::optional<Str> as_str() const noexcept {
    if (!args_.empty()) return std::nullopt;
    if (pieces_.empty()) return Str();
    if (pieces_.size() == 1) return pieces_[0];
    return std::nullopt;
  }

 private:
  static constexpr ArgumentSpec NO_SPECS{};
  std::span<const Str> pieces_;
  const ArgumentSpec* specs_; // null: absent, placeholder i formats argument i
  usize n_specs_;
  std::span<const ArgumentV1> args_;
};

/// @}

} // namespace tavo::fmt
