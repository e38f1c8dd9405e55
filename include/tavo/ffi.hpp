// layer: std
// C strings and OS strings (CString, CStr, OsString, OsStr) and the WTF-8 strings (Wtf8Buf,
// Wtf8), and the conversion every system call uses for the names it is given: a NUL inside one
// is an io::Error of kind InvalidInput, "data provided contains a nul byte".
#pragma once

#include <tavo/ffi/c_str.hpp>
#include <tavo/ffi/os_str.hpp>
#include <tavo/ffi/wtf8.hpp>
#include <tavo/io/error.hpp>

namespace tavo::inline TAVO_ABI::ffi {

// The bytes with a NUL appended, for a system call; a NUL among them is the InvalidInput error.
inline io::Result<CString> to_c_string(std::span<const u8> bytes) {
  tavo::Result<CString, NulError> r = CString::make(bytes);
  if (r.is_ok()) return std::move(r).value_unchecked();
  return Err(io::Error(std::move(r).error_unchecked()));
}

} // namespace tavo::ffi
