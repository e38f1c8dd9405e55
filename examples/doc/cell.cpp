// RefCell: mutation through a shared reference, with the borrow rule checked at run time.
#include <tavo/cell.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/vec.hpp>

using namespace tavo::literals;

struct Log {
  const tavo::cell::RefCell<tavo::Vec<int>>& entries; // shared, yet appendable
  void add(int x) const { entries.borrow_mut()->push(x); }
};

int main() {
  tavo::cell::RefCell<tavo::Vec<int>> cell;
  Log log{cell};
  log.add(1);
  log.add(2);
  {
    auto a = cell.borrow();
    auto b = a.clone(); // any number of shared borrows
    tavo::println("{:?} {:?}"_f, a, b->len());
    // While they live, a mutable borrow fails; borrow_mut() would panic at this line with
    // "already borrowed: BorrowMutError".
    tavo::println("{}"_f, cell.try_borrow_mut().is_err());
  }
  {
    auto m = cell.borrow_mut();
    tavo::println("{:?}"_f, cell); // the value is not shown while mutably borrowed
    tavo::println("{}"_f, cell.try_borrow().error_unchecked());
  }
  tavo::println("{:?}"_f, cell);
}

// Output:
// [1, 2] 2
// true
// RefCell { value: <borrowed> }
// already mutably borrowed
// RefCell { value: [1, 2] }
