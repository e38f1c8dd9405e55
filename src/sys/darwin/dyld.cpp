// The image list: the system loader's own.
#include "sys/macos/dyld.hpp"

#include "sys/darwin/sdk.hpp"
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// Forwards each call unchanged to the loader function of the same name; the leading :: is
// required, since an unqualified call would find the wrapper itself and recurse.
uint32_t _dyld_image_count() noexcept {
  return ::_dyld_image_count();
}
const char* _dyld_get_image_name(uint32_t i) noexcept {
  return ::_dyld_get_image_name(i);
}
const void* _dyld_get_image_header(uint32_t i) noexcept {
  return ::_dyld_get_image_header(i);
}
intptr_t _dyld_get_image_vmaddr_slide(uint32_t i) noexcept {
  return ::_dyld_get_image_vmaddr_slide(i);
}

} // namespace tavo::sys::macos
