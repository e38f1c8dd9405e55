// layer: std
/// \file
/// \brief `io::Error`, the error of every operation that meets the operating system, and
/// `io::Result`.
///
/// An `io::Error` is one of three forms: an OS error number (its kind and text derived from it
/// when asked), a bare `ErrorKind`, or a boxed error object with a kind. It is two machine words;
/// only the boxed form allocates. Move-only; a moved-from error is the bare kind `Other`.
///
/// | Form   | Display                          | Debug |
/// |--------|----------------------------------|--------------------------------------------------------|
/// | Os     | "{message} (os error {code})"    | `Os { code: 2, kind: NotFound, message: "..." }` |
/// | Simple | the kind's text ("entity not found") | `Kind(NotFound)` | | Custom | the inner
/// error's Display        | `Custom { kind: InvalidInput, error: "bad" }`          |
///
/// Example (examples/doc/io_error.cpp):
/// \include io_error.cpp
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

/// The error object made from a plain text (what `Error(kind, "text")` boxes): Display and
/// description are the text, Debug is the text quoted.
class TAVO_API StringError final : public error::Error {
 public:
  /// Holds `text`.
  explicit StringError(String text) noexcept : text_(std::move(text)) {}
  /// The text.
  Str as_str() const noexcept { return text_.as_str(); }
  /// The text, padded.
  fmt::Result fmt_display(fmt::Formatter& f) const override;
  /// The text, quoted and escaped.
  fmt::Result fmt_debug(fmt::Formatter& f) const override;
  /// The text.
  Str description() const override { return text_.as_str(); }

 private:
  String text_;
};

/// The error of an I/O operation: an OS error number, a bare kind, or a kind with an error object.
class TAVO_API Error {
 public:
  /// A bare kind (Simple); never allocates.
  Error(ErrorKind kind) noexcept : tag_(Tag::Simple) { p_.kind = kind; }
  /// The kind with a `StringError` holding a copy of the text (Custom).
  Error(ErrorKind kind, Str message);
  /// The kind with a `StringError` holding the text (Custom).
  Error(ErrorKind kind, String message);
  /// \copydoc Error(ErrorKind, Str)
  Error(ErrorKind kind, const char* message) : Error(kind, Str(message)) {}
  /// The kind with an error object (Custom).
  Error(ErrorKind kind, Box<error::Error> payload);
  /// The kind with an error object of any type derived from `error::Error`, moved into a box.
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, error::Error> Error(ErrorKind kind,
                                                                         E&& payload)
      : Error(kind,
              Box<error::Error>(Box<std::remove_cvref_t<E>>::make(std::forward<E>(payload)))) {}

  /// A name with a NUL byte in it, as every call that hands a name to the system reports it:
  /// `InvalidInput`, "data provided contains a nul byte". The bytes are released.
  Error(ffi::NulError&& e);

  /// The calling thread's `errno` (Os); take it right after the failing call.
  static Error last_os_error() noexcept;
  /// The OS error number `code` (Os).
  static Error from_raw_os_error(std::int32_t code) noexcept { return Error(code); }

  /// Takes over `other`'s form; `other` becomes the bare kind `Other`.
  Error(Error&& other) noexcept : tag_(other.tag_), p_(other.p_) {
    other.tag_ = Tag::Simple;
    other.p_.kind = ErrorKind::Other;
  }
  /// Destroys this error's payload and takes over `other`'s form; `other` becomes `Other`.
  Error& operator=(Error&& other) noexcept;
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  /// Frees a Custom error's record.
  ~Error() {
    if (tag_ == Tag::Custom) drop_custom();
  }

  /// The OS error number of an Os error; none for the other forms.
  std::optional<std::int32_t> raw_os_error() const noexcept {
    if (tag_ == Tag::Os) return p_.code;
    return std::nullopt;
  }
  /// The kind: derived from the number for an Os error (`Other` for a number without one).
  ErrorKind kind() const noexcept;
  /// The error object of a Custom error; null otherwise.
  const error::Error* get_ref() const noexcept;
  /// \copydoc get_ref
  error::Error* get_mut() noexcept;
  /// Releases a Custom record and gives its error object; none for the other forms.
  std::optional<Box<error::Error>> into_inner() &&;

  /// The error interface's description: the kind's text, or the inner error's description.
  Str description() const;
  /// What the inner error's own `source()` gives (Custom only; null otherwise).
  const error::Error* source() const;
  /// \copydoc source
  const error::Error* cause() const;

  /// Os: "{message} (os error {code})" (the C library's text); Simple: the kind's text; Custom: the
  /// inner error's Display.
  fmt::Result fmt_display(fmt::Formatter& f) const;
  /// The Debug form. Os: `Os { code: 2, kind: NotFound, message: "..." }`; Simple:
  /// `Kind(NotFound)`; Custom: `Custom { kind: .., error: .. }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const;

  /// The library's containers may move it with a byte copy.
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

/// The result of an I/O operation: a value, or an `io::Error`.
template <class T>
using Result = tavo::Result<T, Error>;

/// The C library's text for an OS error number, decoded lossily (one U+FFFD per broken sequence)
/// since it follows the locale. Panics with "strerror_r failure" if the C library reports failure.
TAVO_API String error_string(std::int32_t code);

} // namespace tavo::io
