// layer: core
// The records of a pre-compiled template (Arguments, ArgumentSpec, ArgumentV1), the text sink
// interface (Write), and the per-placeholder state handed to formatting operations (Formatter).
#pragma once

#include <optional>
#include <span>

#include <tavo/config.hpp>
#include <tavo/panic/location.hpp>
#include <tavo/str.hpp>

namespace tavo::inline TAVO_ABI::fmt {

// Formatting failed; nothing more is known. Sinks with richer errors keep them aside.
struct Error {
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
  constexpr Result() noexcept = default;
  constexpr Result(Error) noexcept : err_(true) {}
  constexpr bool is_ok() const noexcept { return !err_; }
  constexpr bool is_err() const noexcept { return err_; }
  constexpr explicit operator bool() const noexcept { return !err_; }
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

// A text sink. Only write_str is required.
class TAVO_API Write {
 public:
  virtual ~Write() = default;
  virtual Result write_str(Str s) = 0;
  // Default: encode as UTF-8 into a local buffer and write that.
  virtual Result write_char(char32_t c);
  // Default: expand the template into this very sink.
  virtual Result write_fmt(const Arguments& args);
};

enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };
// The placeholder's align byte when the template gave none.
inline constexpr std::uint8_t ALIGN_UNKNOWN = 3;

namespace flags {
inline constexpr std::uint32_t SIGN_PLUS = 1u << 0;
inline constexpr std::uint32_t SIGN_MINUS = 1u << 1;
inline constexpr std::uint32_t ALTERNATE = 1u << 2;
inline constexpr std::uint32_t SIGN_AWARE_ZERO_PAD = 1u << 3;
inline constexpr std::uint32_t DEBUG_LOWER_HEX = 1u << 4;
inline constexpr std::uint32_t DEBUG_UPPER_HEX = 1u << 5;
} // namespace flags

struct CountSpec {
  enum Tag : usize { Literal = 0, FromArgument = 1, Unspecified = 2 };
  usize tag = Unspecified;
  usize value = 0;
};

// One placeholder as the template compiler emits it.
struct ArgumentSpec {
  usize position = 0;
  CountSpec precision;
  CountSpec width;
  char32_t fill = U' ';
  std::uint32_t flags = 0;
  std::uint8_t align = ALIGN_UNKNOWN;
};

using FormatFn = Result (*)(const void* value, Formatter& f);

// The distinguished operation of count arguments; compared by identity, never called for output.
TAVO_API Result count_marker(const void* value, Formatter& f);

struct ArgumentV1 {
  const void* value;
  FormatFn formatter;

  static ArgumentV1 from_usize(const usize& n) noexcept { return {&n, &count_marker}; }
};

// A template: literal pieces, optional placeholder specs, arguments; all borrowed.
class Arguments {
 public:
  constexpr Arguments(std::span<const Str> pieces, std::span<const ArgumentV1> args) noexcept
      : pieces_(pieces), specs_(nullptr), n_specs_(0), args_(args) {}
  constexpr Arguments(std::span<const Str> pieces, std::span<const ArgumentSpec> specs,
                      std::span<const ArgumentV1> args) noexcept
      : pieces_(pieces), specs_(specs.data() ? specs.data() : &NO_SPECS), n_specs_(specs.size()),
        args_(args) {}

  constexpr std::span<const Str> pieces() const noexcept { return pieces_; }
  constexpr bool has_specs() const noexcept { return specs_ != nullptr; }
  constexpr std::span<const ArgumentSpec> specs() const noexcept { return {specs_, n_specs_}; }
  constexpr std::span<const ArgumentV1> args() const noexcept { return args_; }

  // The text itself when the template has no arguments and at most one piece.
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

// Expands a template into a sink.
TAVO_API Result write(Write& sink, const Arguments& args);

namespace detail {
struct Formatted;
}
class DebugStruct;
class DebugTuple;
class DebugList;
class DebugSet;
class DebugMap;

// The state of one placeholder. It does not own its sink.
class TAVO_API Formatter final : public Write {
 public:
  explicit Formatter(Write& sink) noexcept : buf_(&sink) {}

  // Sink operations forward to the underlying sink.
  Result write_str(Str s) override { return buf_->write_str(s); }
  Result write_char(char32_t c) override { return buf_->write_char(c); }
  // A nested expansion with a fresh state: this placeholder's options don't apply to it.
  Result write_fmt(const Arguments& args) override { return fmt::write(*buf_, args); }

  std::uint32_t flags() const noexcept { return flags_; }
  char32_t fill() const noexcept { return fill_; }
  std::optional<Alignment> align() const noexcept {
    if (align_ > 2) return std::nullopt;
    return static_cast<Alignment>(align_);
  }
  std::uint8_t raw_align() const noexcept { return align_; }
  std::optional<usize> width() const noexcept { return width_; }
  std::optional<usize> precision() const noexcept { return precision_; }
  bool sign_plus() const noexcept { return flags_ & flags::SIGN_PLUS; }
  bool sign_minus() const noexcept { return flags_ & flags::SIGN_MINUS; }
  bool alternate() const noexcept { return flags_ & flags::ALTERNATE; }
  bool sign_aware_zero_pad() const noexcept { return flags_ & flags::SIGN_AWARE_ZERO_PAD; }
  bool debug_lower_hex() const noexcept { return flags_ & flags::DEBUG_LOWER_HEX; }
  bool debug_upper_hex() const noexcept { return flags_ & flags::DEBUG_UPPER_HEX; }

  // Options may be changed by formatting operations (and restored by them).
  void set_flags(std::uint32_t v) noexcept { flags_ = v; }
  void set_fill(char32_t c) noexcept { fill_ = c; }
  void set_align(std::uint8_t a) noexcept { align_ = a; }
  void set_align(Alignment a) noexcept { align_ = static_cast<std::uint8_t>(a); }
  void set_width(std::optional<usize> w) noexcept { width_ = w; }
  void set_precision(std::optional<usize> p) noexcept { precision_ = p; }
  // Same options, another sink: the child formatter of the Debug builders.
  Formatter with_sink(Write& sink) const noexcept {
    Formatter f(*this);
    f.buf_ = &sink;
    return f;
  }
  Write& sink() const noexcept { return *buf_; }

  // Pads text: precision cuts, width pads (left by default). Flags are ignored.
  Result pad(Str s);
  // Pads a rendered integer: sign, radix prefix (with `alternate`), digits; right by default.
  Result pad_integral(bool is_nonnegative, Str prefix, Str digits);
  // Pads pre-rendered number parts (sign, then parts); right by default.
  Result pad_formatted_parts(const detail::Formatted& formatted);
  Result write_formatted_parts(const detail::Formatted& formatted);

  DebugStruct debug_struct(Str name);
  DebugTuple debug_tuple(Str name);
  DebugList debug_list();
  DebugSet debug_set();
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

} // namespace tavo::fmt
