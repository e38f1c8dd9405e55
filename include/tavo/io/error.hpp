// layer: std
// io::Error, the error of every operation that meets the operating system: an OS error number
// (kind and text derived from it when asked), a bare ErrorKind, or a boxed error object with a
// kind. Two machine words; only the boxed form allocates.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>

#include <tavo/boxed.hpp>
#include <tavo/error.hpp>
#include <tavo/io/error_kind.hpp>
#include <tavo/result.hpp>
#include <tavo/string.hpp>

namespace tavo::inline TAVO_ABI::ffi {
class NulError;
}

namespace tavo::inline TAVO_ABI::io {

// The error object made from a plain text: Display and description are the text, Debug is the
// text quoted.
class TAVO_API StringError final : public error::Error {
 public:
  explicit StringError(String text) noexcept : text_(std::move(text)) {}
  Str as_str() const noexcept { return text_.as_str(); }
  fmt::Result fmt_display(fmt::Formatter& f) const override;
  fmt::Result fmt_debug(fmt::Formatter& f) const override;
  Str description() const override { return text_.as_str(); }

 private:
  String text_;
};

class TAVO_API Error {
 public:
  // Simple: the kind alone; never allocates.
  Error(ErrorKind kind) noexcept : tag_(Tag::Simple) { p_.kind = kind; }
  // Custom: the kind and a message error holding a copy of the text.
  Error(ErrorKind kind, Str message);
  Error(ErrorKind kind, String message);
  Error(ErrorKind kind, const char* message) : Error(kind, Str(message)) {}
  // Custom: the kind and an error object.
  Error(ErrorKind kind, Box<error::Error> payload);
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, error::Error> Error(ErrorKind kind,
                                                                         E&& payload)
      : Error(kind,
              Box<error::Error>(Box<std::remove_cvref_t<E>>::make(std::forward<E>(payload)))) {}

  // A name with a NUL byte in it, as every call that hands a name to the system reports it:
  // InvalidInput, "data provided contains a nul byte". The bytes are released.
  Error(ffi::NulError&& e);

  // Os: the calling thread's errno, to be taken right after the failing call.
  static Error last_os_error() noexcept;
  static Error from_raw_os_error(std::int32_t code) noexcept { return Error(code); }

  Error(Error&& other) noexcept : tag_(other.tag_), p_(other.p_) {
    other.tag_ = Tag::Simple;
    other.p_.kind = ErrorKind::Other;
  }
  Error& operator=(Error&& other) noexcept;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  ~Error() {
    if (tag_ == Tag::Custom) drop_custom();
  }

  // The OS error number, for Os errors.
  std::optional<std::int32_t> raw_os_error() const noexcept {
    if (tag_ == Tag::Os) return p_.code;
    return std::nullopt;
  }
  ErrorKind kind() const noexcept;
  // The error object of a Custom error; null otherwise.
  const error::Error* get_ref() const noexcept;
  error::Error* get_mut() noexcept;
  // Releases the Custom record and gives its error object; nothing for the other forms.
  std::optional<Box<error::Error>> into_inner() &&;

  // The error interface, as an error object's would be (an io::Error is a value, not an object).
  Str description() const;
  // What the inner error's own source() gives (Custom only).
  const error::Error* source() const;
  const error::Error* cause() const;

  // Os: "{message} (os error {code})"; Simple: the kind's text; Custom: the inner error's Display.
  fmt::Result fmt_display(fmt::Formatter& f) const;
  // Os { code: 2, kind: NotFound, message: "..." }, Kind(NotFound), Custom { kind: .., error: .. }
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  using tavo_trivially_relocatable = void;

 private:
  struct Custom;
  enum class Tag : usize { Os, Simple, Custom };

  union Payload {
    std::int32_t code;
    ErrorKind kind;
    Custom* custom;
  };

  explicit Error(std::int32_t code) noexcept : tag_(Tag::Os) { p_.code = code; }
  void drop_custom() noexcept;

  Tag tag_;
  Payload p_;
};

static_assert(sizeof(Error) == 2 * sizeof(void*));

template <class T>
using Result = tavo::Result<T, Error>;

// The C library's text for an OS error number, decoded lossily (one U+FFFD per broken sequence)
// since it follows the locale. Panics with "strerror_r failure" if the C library reports failure.
TAVO_API String error_string(std::int32_t code);

} // namespace tavo::io
