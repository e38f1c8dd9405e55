// Single-object allocation for Box.
#include <tavo/boxed.hpp>

namespace tavo::inline TAVO_ABI::detail {

void* allocate(alloc::Layout l) {
  void* p = __tavo_alloc(l.size(), l.align());
  if (p == nullptr) alloc::handle_alloc_error(l);
  return p;
}

} // namespace tavo::detail
