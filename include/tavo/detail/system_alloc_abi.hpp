// layer: alloc
/// \file
/// \brief The system allocator's fixed names (`__tdl_alloc` and its kin) and `realloc_fallback`,
/// declared once: the system layer defines them, <tavo/system_alloc.hpp> calls them.
#pragma once

#include <tavo/alloc.hpp>
#include <tavo/version.hpp>

extern "C" {
/// A block of `size` bytes aligned to `align`, or null. Ordinary alignments (at most 16 and at
/// most the size) take malloc; others posix_memalign; an alignment above 2^31 fails without a
/// call.
TAVO_API void* __tdl_alloc(tavo::usize size, tavo::usize align);
/// As `__tdl_alloc`, zeroed (calloc for ordinary alignments).
TAVO_API void* __tdl_alloc_zeroed(tavo::usize size, tavo::usize align);
/// The block resized to `new_size`, or null (the old block untouched): realloc for ordinary
/// alignments, `realloc_fallback` for others.
TAVO_API void* __tdl_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                             tavo::usize new_size);
/// Frees a block from `__tdl_alloc`.
TAVO_API void __tdl_dealloc(void* ptr, tavo::usize size, tavo::usize align);
}

namespace tavo::inline TAVO_ABI::alloc {

/// A fresh block of (new_size, the old alignment), the smaller size copied, the old block freed;
/// null leaves the old block untouched. `__tdl_realloc`'s path for alignments realloc cannot
/// keep.
TAVO_API void* realloc_fallback(void* ptr, Layout old_layout, usize new_size);

} // namespace tavo::inline TAVO_ABI::alloc
