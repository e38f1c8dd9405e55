// Environment variables: the snapshot parse of the C library's array, and single-variable reads
// and changes, all under ENV_LOCK. The lock is held only across the C library call and the copy.
#include <cstdlib>
#include <cstring>

#include <tavo/env.hpp>
#include <tavo/ffi.hpp>
#include <tavo/str/utf8.hpp>

#include "std/env/env_lock.hpp"
#include "sys/macos/crt_externs.hpp"
#include "sys/unix/os.hpp"

namespace tavo::inline TAVO_ABI::env {

using namespace tavo::literals;

namespace {

OsString copy_bytes(const char* p, usize n) {
  return OsString(OsStr::from_bytes({reinterpret_cast<const u8*>(p), n}));
}

} // namespace

VarsOs vars_os() {
  Vec<VarsOs::Item> items;
  {
    auto guard = ENV_LOCK.lock();
    char** env = *sys::macos::_NSGetEnviron();
    if (env != nullptr) {
      for (; *env != nullptr; ++env) {
        const char* e = *env;
        const usize n = std::strlen(e);
        if (n == 0) continue;
        // A leading "=" belongs to the key.
        const void* eq = std::memchr(e + 1, '=', n - 1);
        if (eq == nullptr) continue;
        const usize k = static_cast<usize>(static_cast<const char*>(eq) - e);
        items.push({copy_bytes(e, k), copy_bytes(e + k + 1, n - k - 1)});
      }
    }
  }
  return VarsOs(std::move(items));
}

Vars vars() {
  return Vars(vars_os());
}

std::optional<Vars::Item> Vars::next() {
  std::optional<VarsOs::Item> kv = inner_.next();
  if (!kv) return std::nullopt;
  String k = std::move(kv->first).into_string().unwrap();
  String v = std::move(kv->second).into_string().unwrap();
  return Vars::Item{std::move(k), std::move(v)};
}

fmt::Result fmt_debug(const VarsOs&, fmt::Formatter& f) {
  return f.pad("VarsOs { .. }");
}
fmt::Result fmt_debug(const Vars&, fmt::Formatter& f) {
  return f.pad("Vars { .. }");
}

namespace {

// Runs read(value, len) under the lock on the variable's value, or gives nullopt when it is not
// set. A short key is made a C string on the stack; a long one, or one holding a NUL (which
// panics), takes the allocating conversion.
template <class F>
auto with_value(OsStr key, F read) -> std::optional<decltype(read("", usize(0)))> {
  constexpr usize SHORT_KEY = 256;
  const std::span<const u8> bytes = key.as_bytes();
  char buf[SHORT_KEY];
  const char* c_key = buf;
  std::optional<ffi::CString> owned;
  if (bytes.size() < SHORT_KEY && std::memchr(bytes.data(), 0, bytes.size()) == nullptr) {
    std::memcpy(buf, bytes.data(), bytes.size());
    buf[bytes.size()] = '\0';
  } else {
    io::Result<ffi::CString> k = ffi::to_c_string(bytes);
    if (k.is_err()) TAVO_PANIC("failed to get environment variable `{:?}`: {}", key, k.error());
    owned.emplace(std::move(k).value());
    c_key = owned->as_ptr();
  }
  auto guard = ENV_LOCK.lock();
  const char* v = std::getenv(c_key);
  if (v == nullptr) return std::nullopt;
  return read(v, std::strlen(v));
}

} // namespace

std::optional<OsString> var_os(OsStr key) {
  return with_value(key, [](const char* v, usize n) { return copy_bytes(v, n); });
}

tavo::Result<String, VarError> var(OsStr key) {
  // The value is checked in place and copied once, into the String (or the error's OsString).
  std::optional<tavo::Result<String, VarError>> r =
      with_value(key, [](const char* v, usize n) -> tavo::Result<String, VarError> {
        if (str::run_utf8_validation(reinterpret_cast<const u8*>(v), n))
          return Err(VarError::not_unicode(copy_bytes(v, n)));
        return String(Str::from_utf8_unchecked(v, n));
      });
  if (!r) return Err(VarError::not_present());
  return std::move(*r);
}

void set_var(OsStr key, OsStr value) {
  io::Result<ffi::CString> k = ffi::to_c_string(key.as_bytes());
  if (k.is_err())
    TAVO_PANIC("failed to set environment variable `{:?}` to `{:?}`: {}", key, value, k.error());
  io::Result<ffi::CString> v = ffi::to_c_string(value.as_bytes());
  if (v.is_err())
    TAVO_PANIC("failed to set environment variable `{:?}` to `{:?}`: {}", key, value, v.error());
  int r;
  int code = 0;
  {
    auto guard = ENV_LOCK.lock();
    r = ::setenv(k->as_ptr(), v->as_ptr(), 1);
    if (r != 0) code = sys::unix::errno_value();
  }
  if (r != 0)
    TAVO_PANIC("failed to set environment variable `{:?}` to `{:?}`: {}", key, value,
               io::Error::from_raw_os_error(code));
}

void remove_var(OsStr key) {
  io::Result<ffi::CString> k = ffi::to_c_string(key.as_bytes());
  if (k.is_err()) TAVO_PANIC("failed to remove environment variable `{:?}`: {}", key, k.error());
  int r;
  int code = 0;
  {
    auto guard = ENV_LOCK.lock();
    r = ::unsetenv(k->as_ptr());
    if (r != 0) code = sys::unix::errno_value();
  }
  if (r != 0)
    TAVO_PANIC("failed to remove environment variable `{:?}`: {}", key,
               io::Error::from_raw_os_error(code));
}

fmt::Result VarError::fmt_display(fmt::Formatter& f) const {
  if (kind_ == Kind::NotPresent) return f.write_str("environment variable not found");
  return fmt::write_to(f, "environment variable was not valid unicode: {:?}"_f, value_);
}

fmt::Result VarError::fmt_debug(fmt::Formatter& f) const {
  if (kind_ == Kind::NotPresent) return f.write_str("NotPresent");
  return f.debug_tuple("NotUnicode").field(value_).finish();
}

Str VarError::description() const {
  return kind_ == Kind::NotPresent ? Str("environment variable not found")
                                   : Str("environment variable was not valid unicode");
}

} // namespace tavo::env
