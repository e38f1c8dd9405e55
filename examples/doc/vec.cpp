// Vec<T>: building, growing, reading and sorting a growable array.
#include <tavo/io/stdio.hpp>
#include <tavo/vec.hpp>

using namespace tavo::literals;

int main() {
  tavo::Vec<int> v{5, 3, 8};
  v.push(1);
  v.insert(0, 13); // shifts the tail up; an index past len() panics at this line
  tavo::println("{:?} len {}"_f, v, v.len());

  // Element access: [] panics past the end, get() and last() return null instead.
  tavo::println("{} {}"_f, v[1], v.get(10) == nullptr);
  if (const int* last = v.last()) tavo::println("last {}"_f, *last);

  // reserve(n) then at most n additions: no reallocation, so pointers stay valid.
  v.reserve(2);
  const int* first = v.data();
  v.push(2);
  v.push(21);
  tavo::println("same buffer: {}"_f, first == v.data());

  v.sort();
  tavo::println("{:?}"_f, v);
  v.retain([](const int& x) { return x % 2 == 1; });
  tavo::println("{:?}"_f, v);
  tavo::Vec<int> tail = v.split_off(2);
  tavo::println("{:?} {:?}"_f, v, tail);

  // A moved-from Vec is empty and owns no memory.
  tavo::Vec<int> taken = std::move(tail);
  tavo::println("{} {} {}"_f, tail.len(), tail.capacity(), taken.len());
}

// Output:
// [13, 5, 3, 8, 1] len 5
// 5 true
// last 1
// same buffer: true
// [1, 2, 3, 5, 8, 13, 21]
// [1, 3, 5, 13, 21]
// [1, 3] [5, 13, 21]
// 0 0 3
