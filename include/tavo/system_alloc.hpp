// layer: std
// What the platform puts behind the allocator entry points: the system allocator (the __tdl_*
// functions over malloc, calloc, realloc, posix_memalign and free) and the allocation-failure
// path with its replaceable process-wide hook. By default a failure prints
// "memory allocation of {} bytes failed\n" on standard error; then the process aborts.
#pragma once

#include <tavo/alloc.hpp>

extern "C" {
// Ordinary alignments (at most 16 and at most the size) take malloc/calloc/realloc; others
// posix_memalign; an alignment above 2^31 fails without a call.
TAVO_API void* __tdl_alloc(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_alloc_zeroed(tavo::usize size, tavo::usize align);
TAVO_API void* __tdl_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                             tavo::usize new_size);
TAVO_API void __tdl_dealloc(void* ptr, tavo::usize size, tavo::usize align);

[[noreturn]] TAVO_API void __tg_oom(tavo::usize size, tavo::usize align);
// Runs the hook (the default one if none is set) with the layout, then aborts.
[[noreturn]] TAVO_API void tavo_oom(tavo::alloc::Layout layout);
}

namespace tavo::inline TAVO_ABI::alloc {

// A fresh block of (new_size, the old alignment), the smaller size copied, the old block freed;
// null leaves the old block untouched. __tdl_realloc's path for alignments realloc cannot keep.
TAVO_API void* realloc_fallback(void* ptr, Layout old_layout, usize new_size);

using AllocErrorHook = void (*)(Layout);

// Replaces the hook; the previous one is discarded.
TAVO_API void set_alloc_error_hook(AllocErrorHook hook) noexcept;
// Empties the slot and returns what was there, or the default hook if it was empty.
TAVO_API AllocErrorHook take_alloc_error_hook() noexcept;
// Prints "memory allocation of {} bytes failed\n" on standard error, ignoring errors.
TAVO_API void default_alloc_error_hook(Layout layout);

// The platform's system allocator as a handle.
struct System {
  static void* alloc(Layout l) noexcept { return __tdl_alloc(l.size(), l.align()); }
  static void* alloc_zeroed(Layout l) noexcept { return __tdl_alloc_zeroed(l.size(), l.align()); }
  static void dealloc(void* p, Layout l) noexcept { __tdl_dealloc(p, l.size(), l.align()); }
  static void* realloc(void* p, Layout l, usize new_size) noexcept {
    return __tdl_realloc(p, l.size(), l.align(), new_size);
  }
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
};

} // namespace tavo::alloc
