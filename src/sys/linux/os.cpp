// strerror_r in its XSI form on Linux. With _GNU_SOURCE (which g++ defines) <string.h> declares
// the GNU strerror_r, which returns a pointer that may not point into the buffer; glibc keeps the
// XSI one under this name.
#include "sys/unix/os.hpp"

#include <cstddef>

extern "C" int __xpg_strerror_r(int code, char* buf, std::size_t len) noexcept;

namespace tavo::inline TAVO_ABI::sys::unix {

int strerror_r(int code, char* buf, usize len) noexcept {
  return __xpg_strerror_r(code, buf, len);
}

} // namespace tavo::sys::unix
