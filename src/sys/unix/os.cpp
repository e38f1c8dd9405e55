// strerror_r in its XSI form on every platform.
#include "sys/unix/os.hpp"

#include <cstring>

#if defined(__linux__)
// With _GNU_SOURCE (which g++ defines) <string.h> declares the GNU strerror_r, which returns a
// pointer that may not point into the buffer; glibc keeps the XSI one under this name.
extern "C" int __xpg_strerror_r(int code, char* buf, std::size_t len) noexcept;
#endif

namespace tavo::sys::unix {

int strerror_r(int code, char* buf, usize len) noexcept {
#if defined(__linux__)
  return __xpg_strerror_r(code, buf, len);
#else
  return ::strerror_r(code, buf, len);
#endif
}

} // namespace tavo::sys::unix
