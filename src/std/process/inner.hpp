// What a Command holds, shared by the builder and the two spawn paths.
#pragma once

#include <optional>

#include <tavo/btree_map.hpp>
#include <tavo/process.hpp>

namespace tavo::inline TAVO_ABI::process::detail {

struct CommandEnv {
  bool clear = false;
  bool saw_path = false;
  BTreeMap<ffi::OsString, std::optional<ffi::OsString>> vars;
  fmt::Result fmt_debug(fmt::Formatter& f) const;
};

struct CommandInner {
  ffi::CString program;
  // args[0] is the child's argv[0]; argv points into args and ends with a null pointer.
  Vec<ffi::CString> args;
  Vec<const char*> argv;
  CommandEnv env;
  std::optional<ffi::CString> cwd;
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> gid;
  std::optional<std::int32_t> pgroup;
  bool saw_nul = false;
  Vec<Box<PreExecHook>> closures;
  std::optional<Stdio> std_in;
  std::optional<Stdio> std_out;
  std::optional<Stdio> std_err;
};

ffi::CString os2c(ffi::OsStr s, bool& saw_nul);

} // namespace tavo::process::detail
