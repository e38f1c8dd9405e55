// Many readers at once, one writer at a time.
#include <tavo/tavo.hpp>

using namespace tavo::literals;

int main() {
  tavo::sync::RwLock<tavo::Vec<int>> list(tavo::Vec<int>{1, 2, 3});
  {
    auto a = list.read().unwrap();
    auto b = list.read().unwrap(); // a second reader does not wait
    tavo::println("readers see {:?} and {:?}"_f, *a, *b);
    TAVO_ASSERT(list.try_write().is_err()); // a writer would have to wait
  }
  list.write().unwrap()->push(4);
  tavo::println("after the write: {:?}"_f, *list.read().unwrap());
  return 0;
}
// Output:
// readers see [1, 2, 3] and [1, 2, 3]
// after the write: [1, 2, 3, 4]
