// process::exit, abort, id and parent_id.
#include <cstdlib>

#include <unistd.h>

#include <tavo/process.hpp>
#include <tavo/rt.hpp>

namespace tavo::inline TAVO_ABI::process {

void exit(int code) {
  // Queued exit callables run before std::exit begins static destruction; a repeated call finds
  // the cleanup already done.
  rt::cleanup();
  std::exit(code);
}

void abort() {
  // No rt::cleanup here, so exit callables stay unrun.
  std::abort();
}

std::uint32_t id() noexcept {
  return static_cast<std::uint32_t>(getpid());
}

std::uint32_t parent_id() noexcept {
  return static_cast<std::uint32_t>(getppid());
}

} // namespace tavo::process
