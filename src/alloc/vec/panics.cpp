// The fixed failure messages of the array operations' checks.
#include <tavo/panic.hpp>
#include <tavo/vec.hpp>

namespace tavo::inline TAVO_ABI::detail {

// The bound includes len because inserting there appends: with len 3, index 3 is still in range.
void insert_index_fail(usize index, usize len, const Location& loc) {
  panicking::panic_with<"insertion index (is {}) should be <= len (is {})">(loc, index, len);
}
// The bound is strict because an element must exist at index, so an empty array has no valid one.
void remove_index_fail(usize index, usize len, const Location& loc) {
  panicking::panic_with<"removal index (is {}) should be < len (is {})">(loc, index, len);
}
void swap_remove_index_fail(usize index, usize len, const Location& loc) {
  panicking::panic_with<"swap_remove index (is {}) should be < len (is {})">(loc, index, len);
}
void split_off_fail(usize at, usize len, const Location& loc) {
  panicking::panic_with<"`at` split index (is {}) should be <= len (is {})">(loc, at, len);
}
// Takes no Location, so the panic reports this place instead of the caller's.
void index_fail(usize index, usize len) {
  panicking::panic_bounds_check(index, len, TAVO_HERE());
}

} // namespace tavo::detail
