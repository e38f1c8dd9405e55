// layer: std
// ErrorKind: the classification of I/O errors, in a fixed order with fixed description texts.
#pragma once

#include <tavo/fmt.hpp>

namespace tavo::inline TAVO_ABI::io {

enum class ErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  Interrupted,
  Other,
  UnexpectedEof,
};

// The kind's description text, e.g. "entity not found".
TAVO_API Str as_str(ErrorKind kind) noexcept;
// The kind's name, e.g. NotFound.
TAVO_API fmt::Result fmt_debug(ErrorKind kind, fmt::Formatter& f);

// The kind of an operating-system error number (errno); Other for every number without one.
TAVO_API ErrorKind decode_error_kind(int code) noexcept;

} // namespace tavo::io
