// layer: std
/// \file
/// \brief The state the operating system hands a process: arguments, environment variables,
/// working directory, the executable's path, home and temporary directories, the last OS error,
/// and the names of the platform the library was built for.
///
/// Arguments and the environment are read into owned snapshots: later changes do not reach an
/// iterator already made. `args()` and `vars()` convert each item to text when it is taken, and
/// panic ("called `Result::unwrap()` on an `Err` value: \"\xFF\"") on one that is not UTF-8;
/// the `_os` forms never panic. Every read or change of the environment made here holds the
/// library's environment lock (the library's process creation and name lookup take it too); direct
/// `setenv`/`getenv` calls elsewhere are not covered by it.
///
/// | Call                   | Panics, on a NUL in its text (or an empty key, or one holding "=") |
/// |------------------------|-------------------------------------------------------------------------|
/// | `var_os(key)`          | "failed to get environment variable `{:?}`: {}" | | `set_var(key,
/// value)`  | "failed to set environment variable `{:?}` to `{:?}`: {}"               | |
/// `remove_var(key)`      | "failed to remove environment variable `{:?}`: {}" |
///
/// Example (examples/doc/env.cpp):
/// \include env.cpp
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <tavo/error.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/io/error.hpp>
#include <tavo/iter.hpp>
#include <tavo/path.hpp>
#include <tavo/result.hpp>
#include <tavo/string.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::env {

using ffi::OsStr;
using ffi::OsString;

// ---- arguments

/// The argument list as it was when `args_os()` was called, as OS strings; never panics. Taken
/// from both ends.
class TAVO_API ArgsOs : public iter::NextRange<ArgsOs, ffi::OsString> {
 public:
  /// Over the given arguments.
  explicit ArgsOs(Vec<OsString> items) noexcept : items_(std::move(items)), back_(items_.len()) {}
  /// The next argument from the front.
  std::optional<OsString> next() noexcept {
    if (front_ == back_) return std::nullopt;
    return std::move(items_[front_++]);
  }
  /// The next argument from the back.
  std::optional<OsString> next_back() noexcept {
    if (front_ == back_) return std::nullopt;
    return std::move(items_[--back_]);
  }
  /// `(len(), len())`.
  std::pair<usize, std::optional<usize>> size_hint() const noexcept { return {len(), len()}; }
  /// How many arguments are left.
  usize len() const noexcept { return back_ - front_; }
  /// Whether none is left.
  bool is_empty() const noexcept { return front_ == back_; }
  /// The arguments not yet taken.
  std::span<const OsString> as_slice() const noexcept {
    return items_.as_slice().subspan(front_, back_ - front_);
  }
  /// `ArgsOs { inner: ["prog", "-v"] }`.
  friend TAVO_API fmt::Result fmt_debug(const ArgsOs& a, fmt::Formatter& f);

 private:
  Vec<OsString> items_;
  usize front_ = 0;
  usize back_;
};

/// The argument list as text: taking an argument that is not UTF-8 panics.
class TAVO_API Args : public iter::NextRange<Args, String> {
 public:
  /// Over the OS strings of `inner`.
  explicit Args(ArgsOs inner) noexcept : inner_(std::move(inner)) {}
  /// The next argument from the front; panics on one that is not UTF-8.
  std::optional<String> next();
  /// The next argument from the back; panics on one that is not UTF-8.
  std::optional<String> next_back();
  /// `(len(), len())`.
  std::pair<usize, std::optional<usize>> size_hint() const noexcept { return inner_.size_hint(); }
  /// How many arguments are left.
  usize len() const noexcept { return inner_.len(); }
  /// Whether none is left.
  bool is_empty() const noexcept { return inner_.is_empty(); }
  /// The arguments not yet taken.
  std::span<const OsString> as_slice() const noexcept { return inner_.as_slice(); }
  /// `Args { inner: ["prog", "-v"] }`.
  friend TAVO_API fmt::Result fmt_debug(const Args& a, fmt::Formatter& f);

 private:
  ArgsOs inner_;
};

/// The process's arguments (the program name first), as OS strings.
TAVO_API ArgsOs args_os();
/// The process's arguments, as text.
TAVO_API Args args();

// ---- environment variables

/// The environment's (key, value) pairs as they were when `vars_os()` was called; never panics.
class TAVO_API VarsOs : public iter::NextRange<VarsOs, std::pair<ffi::OsString, ffi::OsString>> {
 public:
  /// A key and its value.
  using Item = std::pair<OsString, OsString>;
  /// Over the given pairs.
  explicit VarsOs(Vec<Item> items) noexcept : items_(std::move(items)) {}
  /// The next pair.
  std::optional<Item> next() noexcept {
    if (pos_ == items_.len()) return std::nullopt;
    return std::move(items_[pos_++]);
  }
  /// The pairs left, exactly.
  std::pair<usize, std::optional<usize>> size_hint() const noexcept {
    return {items_.len() - pos_, items_.len() - pos_};
  }
  /// The Debug form. Shows `VarsOs { .. }`, padded.
  friend TAVO_API fmt::Result fmt_debug(const VarsOs& v, fmt::Formatter& f);

 private:
  Vec<Item> items_;
  usize pos_ = 0;
};

/// The environment's pairs as text: taking one that is not UTF-8 panics.
class TAVO_API Vars : public iter::NextRange<Vars, std::pair<String, String>> {
 public:
  /// A key and its value.
  using Item = std::pair<String, String>;
  /// Over the OS strings of `inner`.
  explicit Vars(VarsOs inner) noexcept : inner_(std::move(inner)) {}
  /// The next pair; panics on one that is not UTF-8.
  std::optional<Item> next();
  /// The pairs left, exactly.
  std::pair<usize, std::optional<usize>> size_hint() const noexcept { return inner_.size_hint(); }
  /// The Debug form. Shows `Vars { .. }`, padded.
  friend TAVO_API fmt::Result fmt_debug(const Vars& v, fmt::Formatter& f);

 private:
  VarsOs inner_;
};

/// The environment's (key, value) pairs in the C library's order, duplicates kept. An entry's key
/// runs to the first "=" after its first byte ("=A=1" is key "=A"); entries with none are skipped.
TAVO_API VarsOs vars_os();
/// The same, as text.
TAVO_API Vars vars();

/// Why `var()` gave no text: the variable is not set, or its value is not UTF-8 (the value is
/// kept).
class TAVO_API VarError final : public error::Error {
 public:
  /// The two reasons.
  enum class Kind : std::uint8_t { NotPresent, NotUnicode };
  /// The variable is not set.
  static VarError not_present() noexcept { return VarError(Kind::NotPresent, OsString()); }
  /// The value is not UTF-8.
  static VarError not_unicode(OsString value) noexcept {
    return VarError(Kind::NotUnicode, std::move(value));
  }
  /// The reason.
  Kind kind() const noexcept { return kind_; }
  /// The value that was not UTF-8 (empty for `NotPresent`).
  const OsString& value() const noexcept { return value_; }
  /// The same reason and value.
  friend bool operator==(const VarError& a, const VarError& b) noexcept {
    return a.kind_ == b.kind_ && a.value_.as_os_str() == b.value_.as_os_str();
  }

  /// "environment variable not found" or "environment variable was not valid unicode: \"\xFF\"".
  fmt::Result fmt_display(fmt::Formatter& f) const override;
  /// `NotPresent` or `NotUnicode("\xFF")`.
  fmt::Result fmt_debug(fmt::Formatter& f) const override;
  /// "environment variable not found" or "environment variable was not valid unicode".
  Str description() const override;

 private:
  VarError(Kind k, OsString v) noexcept : kind_(k), value_(std::move(v)) {}
  Kind kind_;
  OsString value_;
};

/// The value of `key`, or none when it is not set. Panics with "failed to get environment
/// variable `{:?}`: {}" on a NUL in the key.
TAVO_API std::optional<OsString> var_os(OsStr key);
/// The value of `key` as text, or why there is none; panics as `var_os` does.
TAVO_API tavo::Result<String, VarError> var(OsStr key);
/// Sets `key` to `value` for this process and the children it starts. Panics with "failed to set
/// environment variable `{:?}` to `{:?}`: {}" on a NUL in either, an empty key or one holding "=".
TAVO_API void set_var(OsStr key, OsStr value);
/// Removes `key`. Panics with "failed to remove environment variable `{:?}`: {}" on a NUL, an empty
/// key or one holding "=".
TAVO_API void remove_var(OsStr key);

// ---- search paths

/// The pieces of a ":"-separated list, empty ones included; an empty list is one empty path.
class TAVO_API SplitPaths : public iter::NextRange<SplitPaths, path::PathBuf> {
 public:
  /// Over `value`, whose bytes must outlive it.
  explicit SplitPaths(OsStr value) noexcept : rest_(value) {}
  /// The next piece.
  std::optional<path::PathBuf> next();
  /// At least one piece left while not finished; at most the bytes left plus one.
  std::pair<usize, std::optional<usize>> size_hint() const noexcept;
  /// The Debug form. Shows `SplitPaths { .. }`.
  friend TAVO_API fmt::Result fmt_debug(const SplitPaths& s, fmt::Formatter& f);

 private:
  OsStr rest_;
  bool finished_ = false;
};

/// The pieces of a ":"-separated list such as `PATH`.
inline SplitPaths split_paths(OsStr value) noexcept {
  return SplitPaths(value);
}

/// A path handed to `join_paths` held the separator.
class TAVO_API JoinPathsError final : public error::Error {
 public:
  /// "path segment contains separator `:`".
  fmt::Result fmt_display(fmt::Formatter& f) const override;
  /// `JoinPathsError { inner: JoinPathsError }`.
  fmt::Result fmt_debug(fmt::Formatter& f) const override;
  /// "failed to join paths".
  Str description() const override;
};

namespace detail {
// Appends one piece (with the separator unless it is the first); false if it holds ":".
TAVO_API bool join_piece(OsString& out, OsStr piece, bool first);
} // namespace detail

/// The paths joined with ":"; a path holding ":" fails the whole call. Items are anything an
/// `OsStr` is made from (`Str`, `const char*`, a `Path` through its `as_os_str`, ...).
template <class Range>
tavo::Result<OsString, JoinPathsError> join_paths(const Range& paths) {
  OsString out;
  bool first = true;
  for (const auto& p : paths) {
    OsStr piece = [&]() -> OsStr {
      if constexpr (requires { p.as_os_str(); })
        return p.as_os_str();
      else
        return OsStr(p);
    }();
    if (!detail::join_piece(out, piece, first)) return Err(JoinPathsError());
    first = false;
  }
  return out;
}

// ---- directories and the executable

/// The working directory (any length).
TAVO_API io::Result<path::PathBuf> current_dir();
/// Changes the working directory.
TAVO_API io::Result<void> set_current_dir(path::Path p);
/// The path the program was started through, not canonicalised.
TAVO_API io::Result<path::PathBuf> current_exe();
/// `HOME` when set (even to ""), else the password database's entry for this user, else none.
TAVO_API std::optional<path::PathBuf> home_dir();
/// `TMPDIR` when set, else "/tmp"; not checked for existence.
TAVO_API path::PathBuf temp_dir();

// ---- the last OS error

/// The calling thread's `errno` (under another name: `errno` is a C macro).
TAVO_API std::int32_t last_errno() noexcept;
/// The C library's text for an error number, as `io::Error` shows it.
TAVO_API String error_string(std::int32_t code);

// ---- the platform the library was built for

/// The names of the platform the library was built for.
namespace consts {
/// "x86_64".
TAVO_API extern const Str ARCH; // "x86_64"
/// "unix".
TAVO_API extern const Str FAMILY; // "unix"
/// "macos" (on Linux, "linux").
TAVO_API extern const Str OS; // "macos", "linux"
/// "lib".
TAVO_API extern const Str DLL_PREFIX;
/// ".dylib" (on Linux, ".so").
TAVO_API extern const Str DLL_SUFFIX; // ".dylib", ".so"
/// "dylib" (on Linux, "so").
TAVO_API extern const Str DLL_EXTENSION;
/// "" (none).
TAVO_API extern const Str EXE_SUFFIX;
/// "" (none).
TAVO_API extern const Str EXE_EXTENSION;
} // namespace consts

} // namespace tavo::env
