// layer: core
/// \file
/// The error interface: what every error object offers beyond being a value. Boxed error objects
/// (the payload of a custom io::Error, for one) are used through it; an error object handed to
/// another thread must be safe to use from there.
///
/// Example (examples/doc/error.cpp):
/// \include error.cpp
#pragma once

#include <tavo/fmt.hpp>

/// The error interface.
namespace tavo::inline TAVO_ABI::error {

/// The interface of an error object, for errors held behind a pointer (a Box<error::Error>, the
/// payload of a custom io::Error). An implementation gives Display and Debug and may name the error
/// it comes from.
class TAVO_API Error {
 public:
  /// Destroys the error object.
  virtual ~Error() = default;
  /// The error's description, for people: what went wrong.
  virtual fmt::Result fmt_display(fmt::Formatter& f) const = 0;
  /// The error's Debug form, for programmers.
  virtual fmt::Result fmt_debug(fmt::Formatter& f) const = 0;
  /// A short fixed text; Display is the better description. Defaults to "error".
  virtual Str description() const { return "error"; }
  /// The lower-level error this one comes from, if any (null by default).
  virtual const Error* source() const { return nullptr; }
  /// The same as source(), under its older name.
  virtual const Error* cause() const { return source(); }
};

} // namespace tavo::error
