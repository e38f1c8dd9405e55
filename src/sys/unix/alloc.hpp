// The system allocator (also declared for users in <tavo/system_alloc.hpp>).
#pragma once

#include <cstdlib>

#include <tavo/alloc.hpp>

extern "C" {
TAVO_API void* __tdl_alloc(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_alloc_zeroed(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                             tavo::usize new_size);
TAVO_API void __tdl_dealloc(void* ptr, tavo::usize size, tavo::usize align);
}

namespace tavo::inline TAVO_ABI::alloc {
TAVO_API void* realloc_fallback(void* ptr, Layout old_layout, usize new_size);
} // namespace tavo::alloc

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
