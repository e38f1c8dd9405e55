// The system allocator's inline fast paths; its entry points are declared once, in
// <tavo/detail/system_alloc_abi.hpp>.
#pragma once

#include <cstdlib>

#include <tavo/alloc.hpp>
#include <tavo/detail/system_alloc_abi.hpp>

namespace tavo::inline TAVO_ABI::sys::unix {

// malloc, calloc and realloc return memory aligned to this.
inline constexpr usize MALLOC_ALIGN = 16;

// The common cases of __tdl_alloc and __tdl_dealloc, inline for the default global allocator:
// one call into the C library instead of two hops.
inline void* system_alloc(usize size, usize align) {
  if (align <= MALLOC_ALIGN && align <= size) return std::malloc(size);
  return __tdl_alloc(size, align);
}
inline void system_dealloc(void* ptr) {
  std::free(ptr);
}

} // namespace tavo::sys::unix
