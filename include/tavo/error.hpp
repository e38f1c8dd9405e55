// layer: core
// The error interface: what every error object offers beyond being a value. Boxed error objects
// (the payload of a custom io::Error, for one) are used through it; an error object handed to
// another thread must be safe to use from there.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::error {

class TAVO_API Error {
 public:
  virtual ~Error() = default;
  virtual fmt::Result fmt_display(fmt::Formatter& f) const = 0;
  virtual fmt::Result fmt_debug(fmt::Formatter& f) const = 0;
  // A short fixed text; Display is the better description.
  virtual Str description() const { return "error"; }
  // The lower-level error this one comes from, if any.
  virtual const Error* source() const { return nullptr; }
  virtual const Error* cause() const { return source(); }
};

} // namespace tavo::error
