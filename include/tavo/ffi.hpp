// layer: std
/// \file
/// \brief C strings, OS strings and WTF-8 strings, and `to_c_string`, the conversion every system
/// call uses for the names it is given.
///
/// - tavo/ffi/c_str.hpp: `CString`, `CStr`, `NulError` and the other C-string errors;
/// - tavo/ffi/os_str.hpp: `OsString`, `OsStr`;
/// - tavo/ffi/wtf8.hpp: `Wtf8Buf`, `Wtf8`, `CodePoint`.
///
/// A NUL inside a name handed to the system is an `io::Error` of kind `InvalidInput`, "data
/// provided contains a nul byte".
///
/// Example (examples/doc/ffi_strings.cpp):
/// \include ffi_strings.cpp
#pragma once

#include <tavo/ffi/c_str.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/ffi/wtf8.hpp>
#include <tavo/io/error.hpp>

namespace tavo::inline TAVO_ABI::ffi {

/// The bytes with a NUL appended, for a system call; a NUL among them is the `InvalidInput`
/// error "data provided contains a nul byte".
inline io::Result<CString> to_c_string(std::span<const u8> bytes) {
  tavo::Result<CString, NulError> r = CString::make(bytes);
  if (r.is_ok()) return std::move(r).value_unchecked();
  return Err(io::Error(std::move(r).error_unchecked()));
}

} // namespace tavo::ffi
