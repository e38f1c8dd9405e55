// Format templates: `_f` literals checked while the program compiles, into any text sink.
#include <tavo/fmt.hpp>
#include <tavo/io/stdio.hpp>
#include <tavo/string.hpp>

using namespace tavo::literals;

struct Point {
  int x, y;
};
// Debug for your own type: a free function found by lookup, using the builders.
tavo::fmt::Result fmt_debug(const Point& p, tavo::fmt::Formatter& f) {
  return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
}
// Display that honours width and alignment: render, then pad.
tavo::fmt::Result fmt_display(const Point& p, tavo::fmt::Formatter& f) {
  tavo::String s = tavo::format("({}, {})"_f, p.x, p.y);
  return f.pad(s);
}

int main() {
  tavo::String out;
  tavo::StringWriter sink(out); // any tavo::fmt::Write is a sink
  (void)tavo::fmt::write_to(sink, "{:>5}|{:<5}|{:^5}|{:*^7}\n"_f, 1, 2, 3, "ab");
  (void)tavo::fmt::write_to(sink, "{:#x} {:08.3} {:+} {:e}\n"_f, 255, 3.14159, 7, 1500.0);
  (void)tavo::fmt::write_to(sink, "{0} {0:?} {1:>9}|\n"_f, "tavo", Point{1, 2});
  (void)tavo::fmt::write_to(sink, "{:.2} [{:1$}]\n"_f, 1.23456, tavo::usize(6)); // width from arg 1
  tavo::print("{}"_f, out);
  tavo::println("{:#?}"_f, Point{3, 4});
  // "{:q}"_f or a missing argument would not compile.
}

// Output:
//     1|2    |  3  |**ab***
// 0xff 0003.142 +7 1.5e3
// tavo "tavo"    (1, 2)|
// 1.23 [     6]
// Point {
//     x: 3,
//     y: 4,
// }
