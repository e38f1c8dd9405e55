// The system allocator: a thin layer over the C library's allocator with one alignment rule. It
// adds no header and no bookkeeping, so its blocks are ordinary C heap blocks released by free.
#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "sys/unix/alloc.hpp"

namespace {

constexpr tavo::usize MIN_ALIGN = tavo::sys::unix::MALLOC_ALIGN;
// posix_memalign wants a multiple of the pointer size.
constexpr tavo::usize PTR_SIZE = sizeof(void*);
constexpr tavo::usize MAX_ALIGN = tavo::usize(1) << 31;

void* aligned_malloc(tavo::usize size, tavo::usize align) {
  if (align > MAX_ALIGN) return nullptr;
  void* p = nullptr;
  if (posix_memalign(&p, align > PTR_SIZE ? align : PTR_SIZE, size) != 0) return nullptr;
  return p;
}

} // namespace

extern "C" void* __tdl_alloc(tavo::usize size, tavo::usize align) {
  if (align <= MIN_ALIGN && align <= size) return std::malloc(size);
  return aligned_malloc(size, align);
}

extern "C" void* __tdl_alloc_zeroed(tavo::usize size, tavo::usize align) {
  if (align <= MIN_ALIGN && align <= size) return std::calloc(size, 1);
  void* p = aligned_malloc(size, align);
  if (p != nullptr) bzero(p, size);
  return p;
}

extern "C" void* __tdl_realloc(void* ptr, tavo::usize old_size, tavo::usize align,
                               tavo::usize new_size) {
  if (align <= MIN_ALIGN && align <= new_size) return std::realloc(ptr, new_size);
  return tavo::alloc::realloc_fallback(
      ptr, tavo::alloc::Layout::from_size_align_unchecked(old_size, align), new_size);
}

extern "C" void __tdl_dealloc(void* ptr, tavo::usize, tavo::usize) {
  std::free(ptr);
}

void* tavo::alloc::realloc_fallback(void* ptr, Layout old_layout, usize new_size) {
  void* p = __tdl_alloc(new_size, old_layout.align());
  if (p == nullptr) return nullptr;
  std::memcpy(p, ptr, old_layout.size() < new_size ? old_layout.size() : new_size);
  std::free(ptr);
  return p;
}
