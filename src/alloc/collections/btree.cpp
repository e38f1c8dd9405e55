// The out-of-line failures of the ordered map's range queries.
#include <tavo/btree_map.hpp>

namespace tavo::inline TAVO_ABI::collections::btree::detail {

void range_start_greater_than_end(const Location& loc) {
  panicking::panic("range start is greater than range end in BTreeMap", loc);
}
void range_equal_excluded(const Location& loc) {
  panicking::panic("range start and end are equal and excluded in BTreeMap", loc);
}

} // namespace tavo::collections::btree::detail
