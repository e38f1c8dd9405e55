// The growth and shrink paths of every growable array, shared by all element types. Only the
// allocator entry points are called; a failure either comes back as a TryReserveError or goes to
// the "capacity overflow" panic and handle_alloc_error.
#include <cstring>

#include <tavo/alloc.hpp>

namespace tavo::inline TAVO_ABI::alloc::detail {

namespace {

// Moves the buffer's len live elements into a block of new_bytes; null if the allocator refused
// (the buffer is then untouched).
void* move_to(Buf& b, usize len, usize new_bytes, const Elem& e) noexcept {
  if (b.cap == 0) return __tavo_alloc(new_bytes, e.align);
  if (e.relocate == nullptr) return __tavo_realloc(b.ptr, b.cap * e.size, e.align, new_bytes);
  // Elements that cannot be moved bytewise: fresh block, move, free the old one.
  void* p = __tavo_alloc(new_bytes, e.align);
  if (p == nullptr) return nullptr;
  e.relocate(p, b.ptr, len);
  __tavo_dealloc(b.ptr, b.cap * e.size, e.align);
  return p;
}

} // namespace

bool try_reserve(Buf& b, usize len, usize additional, bool exact, const Elem& e,
                 TryReserveError* err) noexcept {
  if (b.cap - len >= additional) return true;
  usize required;
  if (__builtin_add_overflow(len, additional, &required)) {
    *err = TryReserveError::capacity_overflow();
    return false;
  }
  const usize new_cap = exact ? required : amortized_capacity(b.cap, required, e.size);
  usize bytes;
  if (__builtin_mul_overflow(new_cap, e.size, &bytes)) {
    *err = TryReserveError::capacity_overflow();
    return false;
  }
  if (bytes == 0) return true; // an exact request for nothing stays dangling
  void* p = move_to(b, len, bytes, e);
  if (p == nullptr) {
    *err = TryReserveError::alloc_error(Layout::from_size_align_unchecked(bytes, e.align));
    return false;
  }
  b.ptr = p;
  b.cap = bytes / e.size;
  return true;
}

void reserve(Buf& b, usize len, usize additional, bool exact, const Elem& e) {
  TryReserveError err = TryReserveError::capacity_overflow();
  if (try_reserve(b, len, additional, exact, e, &err)) return;
  if (std::optional<Layout> l = err.layout()) handle_alloc_error(*l);
  capacity_overflow();
}

void allocate(Buf& b, usize n, bool zeroed, const Elem& e) {
  usize bytes;
  if (__builtin_mul_overflow(n, e.size, &bytes)) capacity_overflow();
  if (bytes == 0) {
    b.ptr = dangling(e.align);
    b.cap = 0;
    return;
  }
  void* p = zeroed ? __tavo_alloc_zeroed(bytes, e.align) : __tavo_alloc(bytes, e.align);
  if (p == nullptr) handle_alloc_error(Layout::from_size_align_unchecked(bytes, e.align));
  b.ptr = p;
  b.cap = n;
}

void shrink(Buf& b, usize len, usize amount, const Elem& e) {
  if (b.cap < amount) panicking::panic("Tried to shrink to a larger capacity", TAVO_HERE());
  if (b.cap == 0 || b.cap == amount) return;
  if (amount == 0) {
    // The capacity goes to zero with the block, so nothing later frees or grows it again.
    __tavo_dealloc(b.ptr, b.cap * e.size, e.align);
    b.ptr = dangling(e.align);
    b.cap = 0;
    return;
  }
  const usize bytes = amount * e.size;
  void* p = move_to(b, len, bytes, e);
  if (p == nullptr) handle_alloc_error(Layout::from_size_align_unchecked(bytes, e.align));
  b.ptr = p;
  b.cap = amount;
}

void capacity_overflow() {
  panicking::panic("capacity overflow", TAVO_HERE());
}

} // namespace tavo::alloc::detail
