// Checked access to std::optional: unwrap and expect give the value or panic at the caller.
#include <optional>

#include <tavo/io/stdio.hpp>
#include <tavo/option.hpp>
#include <tavo/string.hpp>

using namespace tavo::literals;

std::optional<int> parse_digit(char c) {
  if (c < '0' || c > '9') return std::nullopt;
  return c - '0';
}

int main() {
  std::optional<int> seven = parse_digit('7');
  int& in_place = tavo::unwrap(seven); // an lvalue gives a reference into the optional
  in_place += 1;
  tavo::println("{}"_f, *seven);

  // An rvalue moves the value out.
  tavo::String name = tavo::expect(std::optional<tavo::String>(tavo::String("tavo")), "a name");
  tavo::println("{}"_f, name);

  // On an empty optional both panic: unwrap with
  // "called `Option::unwrap()` on a `None` value", expect with its message alone.
  if (!parse_digit('x').has_value()) tavo::println("not a digit"_f);
}

// Output:
// 8
// tavo
// not a digit
