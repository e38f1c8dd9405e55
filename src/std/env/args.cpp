// The argument list, read afresh from the loader's array on every call (it is never copied at
// start-up, so what a program sees is what the array holds when it asks).
#include <cstring>

#include <tavo/env.hpp>

#include "sys/macos/crt_externs.hpp"

namespace tavo::inline TAVO_ABI::env {

ArgsOs args_os() {
  const int argc = *sys::macos::_NSGetArgc();
  char** const argv = *sys::macos::_NSGetArgv();
  const usize n = argc > 0 && argv != nullptr ? static_cast<usize>(argc) : 0;
  Vec<OsString> items = Vec<OsString>::with_capacity(n);
  for (usize i = 0; i < n; ++i) {
    const char* a = argv[i];
    if (a == nullptr) break;
    items.push(OsString(OsStr::from_bytes({reinterpret_cast<const u8*>(a), std::strlen(a)})));
  }
  return ArgsOs(std::move(items));
}

Args args() {
  return Args(args_os());
}

std::optional<String> Args::next() {
  std::optional<OsString> a = inner_.next();
  if (!a) return std::nullopt;
  return std::move(*a).into_string().unwrap();
}

std::optional<String> Args::next_back() {
  std::optional<OsString> a = inner_.next_back();
  if (!a) return std::nullopt;
  return std::move(*a).into_string().unwrap();
}

namespace {
struct Remaining {
  std::span<const OsString> items;
};
fmt::Result fmt_debug(const Remaining& r, fmt::Formatter& f) {
  return f.debug_list().entries(r.items).finish();
}
} // namespace

fmt::Result fmt_debug(const ArgsOs& a, fmt::Formatter& f) {
  return f.debug_struct("ArgsOs").field("inner", Remaining{a.as_slice()}).finish();
}

fmt::Result fmt_debug(const Args& a, fmt::Formatter& f) {
  return f.debug_struct("Args").field("inner", Remaining{a.as_slice()}).finish();
}

} // namespace tavo::env
