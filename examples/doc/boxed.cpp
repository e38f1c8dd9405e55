// Box<T>: one owned heap object; Box<T[]>: a fixed-length heap array.
#include <tavo/boxed.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/string.hpp>

using namespace tavo::literals;

struct Shape {
  virtual ~Shape() = default;
  virtual int area() const = 0;
};
struct Square : Shape {
  explicit Square(int side) : side(side) {}
  int area() const override { return side * side; }
  int side;
};

int main() {
  tavo::Box<tavo::String> name = tavo::make_box<tavo::String>(tavo::Str("tavo"));
  name->push_str("!");
  tavo::println("{} {:?}"_f, *name, name);

  // A Box of a derived class becomes a Box of its base, and is still freed with the size it
  // was allocated with.
  tavo::Box<Shape> shape = tavo::Box<Square>::make(3);
  tavo::println("area {}"_f, shape->area());

  // A moved-from Box is empty.
  tavo::Box<Shape> other = std::move(shape);
  tavo::println("{} {}"_f, bool(shape), bool(other));

  tavo::Box<int[]> digits = tavo::into_boxed_slice(tavo::Vec<int>{1, 2, 3});
  digits[0] = 7;
  tavo::println("{:?} len {}"_f, digits, digits.len());
  tavo::Vec<int> back = std::move(digits).into_vec();
  tavo::println("{} {}"_f, back.capacity(), digits.is_empty());
}

// Output:
// tavo! "tavo!"
// area 9
// false true
// [7, 2, 3] len 3
// 3 true
