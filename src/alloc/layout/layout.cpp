// The texts of the allocation layer's values (Layout, its error, the allocator errors) and the
// allocation layer's side of the failure path.
#include <tavo/alloc.hpp>
#include <tavo/detail/try.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::alloc {

namespace {
// An empty field shows as ().
struct Unit {
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
};
} // namespace

fmt::Result fmt_display(LayoutErr, fmt::Formatter& f) {
  return f.write_str("invalid parameters to Layout::from_size_align");
}
fmt::Result fmt_debug(LayoutErr, fmt::Formatter& f) {
  return f.debug_struct("LayoutErr").field("private", Unit{}).finish();
}

fmt::Result Layout::fmt_debug(fmt::Formatter& f) const {
  return f.debug_struct("Layout").field("size_", size_).field("align_", align_).finish();
}

fmt::Result fmt_display(AllocError, fmt::Formatter& f) {
  return f.write_str("memory allocation failed");
}
fmt::Result fmt_debug(AllocError, fmt::Formatter& f) {
  return f.write_str("AllocError");
}

fmt::Result Global::fmt_debug(fmt::Formatter& f) const {
  return f.write_str("Global");
}

// Passes the size and alignment on as two plain numbers. The growth and shrink paths in
// raw_vec.cpp come here when the allocator returned null.
void handle_alloc_error(Layout layout) {
  __tavo_alloc_error_handler(layout.size(), layout.align());
}

} // namespace tavo::alloc

namespace tavo::inline TAVO_ABI::collections {

fmt::Result TryReserveError::fmt_display(fmt::Formatter& f) const {
  TAVO_TRY(f.write_str("memory allocation failed"));
  // An align_ of 0 marks the capacity overflow case: a real alignment is a power of two, so at
  // least 1, which leaves zero free as the tag. fmt_debug tests the same field, and the two must
  // agree.
  if (align_ == 0)
    return f.write_str(" because the computed capacity exceeded the collection's maximum");
  return f.write_str(" because the memory allocator returned a error");
}

fmt::Result TryReserveError::fmt_debug(fmt::Formatter& f) const {
  if (align_ == 0) return f.write_str("CapacityOverflow");
  struct Unit {
    fmt::Result fmt_debug(fmt::Formatter& f) const { return f.write_str("()"); }
  };
  // align_ is nonzero here, so size_ and align_ describe the request the allocator refused, and
  // the layout is rebuilt from them without a check.
  const alloc::Layout l = alloc::Layout::from_size_align_unchecked(size_, align_);
  return f.debug_struct("AllocError").field("layout", l).field("non_exhaustive", Unit{}).finish();
}

} // namespace tavo::collections

// The alignment parameter stays unnamed because the message gives only the size: a request of 64
// bytes reads "memory allocation of 64 bytes failed".
extern "C" void __tdl_oom(tavo::usize size, tavo::usize) {
  tavo::panicking::panic_with<"memory allocation of {} bytes failed">(TAVO_HERE(), size);
}
