// Layouts and the errors of fallible growth.
#include <tavo/alloc.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/vec.hpp>

using namespace tavo::literals;

int main() {
  tavo::println("{:?}"_f, tavo::alloc::Layout::array<tavo::u64>(3));
  tavo::println("{}"_f, tavo::alloc::Layout::from_size_align(8, 3).error_unchecked());

  // try_reserve returns the failure where reserve would panic with "capacity overflow".
  tavo::Vec<tavo::u64> v;
  auto r = v.try_reserve(~tavo::usize(0) / 4);
  tavo::println("{:?}"_f, r.error_unchecked());
  tavo::println("{}"_f, r.error_unchecked());
}

// Output:
// Ok(Layout { size_: 24, align_: 8 })
// invalid parameters to Layout::from_size_align
// CapacityOverflow
// memory allocation failed because the computed capacity exceeded the collection's maximum
