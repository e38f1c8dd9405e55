// The system allocator as a handle, and a hook that runs before an allocation failure aborts.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace alloc = tavo::alloc;

namespace {
void quiet_hook(alloc::Layout layout) {
  tavo::rt::dumb_print("out of memory for {} bytes\n"_f, layout.size());
}
} // namespace

int main() {
  const alloc::Layout layout = alloc::Layout::from_size_align_unchecked(4096, 64);
  void* block = alloc::System::alloc_zeroed(layout);
  TAVO_ASSERT(block != nullptr);
  tavo::println("aligned to 64: {}, first byte {}"_f,
                reinterpret_cast<tavo::usize>(block) % 64 == 0,
                *static_cast<unsigned char*>(block));
  alloc::System::dealloc(block, layout);

  // The hook is process-wide; take_alloc_error_hook gives the previous one back.
  alloc::set_alloc_error_hook(quiet_hook);
  tavo::println("hook installed: {}"_f, alloc::take_alloc_error_hook() == &quiet_hook);
  tavo::println("{:?}"_f, alloc::System{});
  return 0;
}
// Output:
// aligned to 64: true, first byte 0
// hook installed: true
// System
