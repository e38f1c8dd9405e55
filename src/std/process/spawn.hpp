// The spawn entry of the builder: a started child's pid and the parent's pipe ends.
#pragma once

#include <optional>

#include <tavo/io/fd.hpp>
#include <tavo/process.hpp>

namespace tavo::inline TAVO_ABI::process::detail {

struct CommandInner;

struct Spawned {
  std::uint32_t pid;
  std::optional<io::FileDesc> parent[3];
  // The child's process group when the command asked for one.
  std::optional<std::uint32_t> pgid;
};

io::Result<Spawned> spawn(CommandInner& c, Stdio::Kind dflt, bool needs_stdin);
io::Error exec(CommandInner& c);

} // namespace tavo::process::detail
