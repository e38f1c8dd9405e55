// The dynamic loader's image list with the macOS <mach-o/dyld.h> contract: images are numbered
// from 0 in load order; each has a path, the address of its header in memory and the slide
// added to its stated addresses. Names and headers stay valid for the life of the process.
#pragma once

#include <stdint.h>
#include <tavo/version.hpp>

namespace tavo::inline TAVO_ABI::sys::macos {

// Number of images in the list. On hosts without dyld the list is a snapshot taken on the first
// call of any of these functions; images loaded later are not in it.
uint32_t _dyld_image_count() noexcept;
// Path of image i (the main program's is the executable's path), or null when i is out of range.
const char* _dyld_get_image_name(uint32_t i) noexcept;
// Header of image i in memory (a Mach-O header on macOS, an ELF header elsewhere), or null.
const void* _dyld_get_image_header(uint32_t i) noexcept;
// What was added to the image's stated addresses when it was loaded; 0 when i is out of range.
intptr_t _dyld_get_image_vmaddr_slide(uint32_t i) noexcept;

} // namespace tavo::sys::macos
