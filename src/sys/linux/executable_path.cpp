// The executable's path on Linux: the kernel records the path given to execve in the auxiliary
// vector (AT_EXECFN), which is the same "path as executed"; /proc/self/exe, the canonical path,
// stands in only when that entry is missing.
#include "sys/macos/executable_path.hpp"

#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

int _NSGetExecutablePath(char* buf, std::uint32_t* bufsize) noexcept {
  const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  char link[PATH_MAX + 1];
  if (path == nullptr) {
    const ssize_t n = readlink("/proc/self/exe", link, PATH_MAX);
    if (n < 0) {
      *bufsize = 0;
      return -1;
    }
    link[n] = '\0';
    path = link;
  }
  const std::size_t need = std::strlen(path) + 1;
  if (buf == nullptr || *bufsize < need) {
    *bufsize = static_cast<std::uint32_t>(need);
    return -1;
  }
  std::memcpy(buf, path, need);
  return 0;
}

} // namespace tavo::sys::macos
