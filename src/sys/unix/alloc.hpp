// The system allocator (also declared for users in <tavo/system_alloc.hpp>).
#pragma once

#include <tavo/alloc.hpp>

extern "C" {
TAVO_API void* __tdl_alloc(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_alloc_zeroed(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                             tavo::usize new_size);
TAVO_API void __tdl_dealloc(void* ptr, tavo::usize size, tavo::usize align);
TAVO_API void* realloc_fallback(void* ptr, tavo::alloc::Layout old_layout, tavo::usize new_size);
}
