// layer: std
/// \file
/// \brief What the platform puts behind the allocator entry points: the system allocator
/// (`System`, over malloc, calloc, realloc, posix_memalign and free) and the allocation-failure
/// path with its replaceable process-wide hook.
///
/// Allocation failure never unwinds: it runs the hook, which by default prints "memory
/// allocation of {} bytes failed\n" on standard error (ignoring errors), and then the process
/// aborts.
///
/// Example (examples/doc/system_alloc.cpp):
/// \include system_alloc.cpp
///
/// For compiled code, after the user API: the failure entry points `__tg_oom` and `tavo_oom`;
/// the system allocator's fixed names (`__tdl_alloc` and its kin) and `realloc_fallback` are
/// declared, once for this header and the system layer, in <tavo/detail/system_alloc_abi.hpp>.
#pragma once

#include <tavo/alloc.hpp>
#include <tavo/detail/system_alloc_abi.hpp>

namespace tavo::inline TAVO_ABI::alloc {

/// What the allocation-error hook is: called with the layout that could not be allocated. It may
/// print or record; the process aborts when it returns.
using AllocErrorHook = void (*)(Layout);

/// Replaces the process-wide hook; the previous one is discarded.
TAVO_API void set_alloc_error_hook(AllocErrorHook hook) noexcept;
/// Empties the slot and returns what was there, or the default hook if it was empty.
TAVO_API AllocErrorHook take_alloc_error_hook() noexcept;
/// The default hook: prints "memory allocation of {} bytes failed\n" on standard error, ignoring
/// errors.
TAVO_API void default_alloc_error_hook(Layout layout);

/// The platform's system allocator as a handle: the `__tdl_*` functions. Null means failure;
/// nothing here calls the failure path.
struct System {
  /// A block of the layout's size and alignment, or null.
  static void* alloc(Layout l) noexcept;
  /// A zeroed block of the layout, or null.
  static void* alloc_zeroed(Layout l) noexcept;
  /// Frees a block allocated with layout `l`.
  static void dealloc(void* p, Layout l) noexcept;
  /// The block resized to `new_size` (same alignment), the contents kept up to the smaller size;
  /// null leaves the old block untouched.
  static void* realloc(void* p, Layout l, usize new_size) noexcept;
  /// `System`.
  TAVO_API fmt::Result fmt_debug(fmt::Formatter& f) const;
};

} // namespace tavo::alloc

// ---- for compiled code ---------------------------------------------------------------------

/// \name For compiled code
/// The allocation-failure entry points.
/// @{

extern "C" {
/// The failure entry of the allocator: `tavo_oom` with the layout (size, align).
[[noreturn]] TAVO_API void __tg_oom(tavo::usize size, tavo::usize align);
/// Runs the hook (the default one if none is set) with the layout, then aborts.
[[noreturn]] TAVO_API void tavo_oom(tavo::alloc::Layout layout);
}

/// @}

namespace tavo::inline TAVO_ABI::alloc {

inline void* System::alloc(Layout l) noexcept {
  return __tdl_alloc(l.size(), l.align());
}
inline void* System::alloc_zeroed(Layout l) noexcept {
  return __tdl_alloc_zeroed(l.size(), l.align());
}
inline void System::dealloc(void* p, Layout l) noexcept {
  __tdl_dealloc(p, l.size(), l.align());
}
inline void* System::realloc(void* p, Layout l, usize new_size) noexcept {
  return __tdl_realloc(p, l.size(), l.align(), new_size);
}

} // namespace tavo::alloc
