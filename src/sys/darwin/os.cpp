// needs the SDK: strerror_r comes from <string.h>.
// strerror_r: the system's, which has the XSI form.
#include "sys/unix/os.hpp"

#include <string.h>

namespace tavo::inline TAVO_ABI::sys::unix {

int strerror_r(int code, char* buf, usize len) noexcept {
  return ::strerror_r(code, buf, len);
}

} // namespace tavo::sys::unix
