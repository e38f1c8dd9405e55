// layer: std
/// \file
/// \brief `ErrorKind`: the classification of I/O errors, in a fixed order with fixed description
/// texts.
///
/// Example (examples/doc/io_error.cpp):
/// \include io_error.cpp
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::io {

/// The kind of an I/O error, with its description text.
enum class ErrorKind : std::uint8_t {
  /// "entity not found"
  NotFound,
  /// "permission denied"
  PermissionDenied,
  /// "connection refused"
  ConnectionRefused,
  /// "connection reset"
  ConnectionReset,
  /// "connection aborted"
  ConnectionAborted,
  /// "not connected"
  NotConnected,
  /// "address in use"
  AddrInUse,
  /// "address not available"
  AddrNotAvailable,
  /// "broken pipe"
  BrokenPipe,
  /// "entity already exists"
  AlreadyExists,
  /// "operation would block"
  WouldBlock,
  /// "invalid input parameter"
  InvalidInput,
  /// "invalid data"
  InvalidData,
  /// "timed out"
  TimedOut,
  /// "write zero"
  WriteZero,
  /// "operation interrupted"
  Interrupted,
  /// "other os error"
  Other,
  /// "unexpected end of file"
  UnexpectedEof,
};

/// The kind's description text, e.g. "entity not found".
TAVO_API Str as_str(ErrorKind kind) noexcept;
/// The kind's name, e.g. `NotFound`.
TAVO_API fmt::Result fmt_debug(ErrorKind kind, fmt::Formatter& f);

/// The kind of an operating-system error number (`errno`); `Other` for every number without one.
TAVO_API ErrorKind decode_error_kind(int code) noexcept;

} // namespace tavo::io
