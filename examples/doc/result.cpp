// Result<T, E>: returning errors as values, testing them, and passing them on.
#include <tavo/io/stdio.hpp>
#include <tavo/result.hpp>
#include <tavo/str.hpp>

using namespace tavo::literals;

enum class ParseError { Empty, NotADigit };

tavo::fmt::Result fmt_debug(ParseError e, tavo::fmt::Formatter& f) {
  return f.write_str(e == ParseError::Empty ? "Empty" : "NotADigit");
}

tavo::Result<unsigned, ParseError> parse(tavo::Str s) {
  if (s.is_empty()) return tavo::Err(ParseError::Empty);
  unsigned n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return tavo::Err(ParseError::NotADigit);
    n = n * 10 + unsigned(c - '0');
  }
  return n;
}

// Passing an error on: test the side, then move the error out.
tavo::Result<unsigned, ParseError> sum(tavo::Str a, tavo::Str b) {
  auto x = parse(a);
  if (x.is_err()) return tavo::Err(std::move(x).error());
  auto y = parse(b);
  if (y.is_err()) return tavo::Err(std::move(y).error());
  return *x + *y; // unchecked access, right after the test
}

int main() {
  tavo::println("{:?}"_f, sum("12", "30"));
  tavo::println("{:?}"_f, sum("12", "x"));
  tavo::println("{}"_f, parse("").unwrap_or(0));
  tavo::println("{}"_f, parse("7").map([](unsigned n) { return n * 6; }).unwrap());
  // parse("x").unwrap() would panic at this line with
  // "called `Result::unwrap()` on an `Err` value: NotADigit".
}

// Output:
// Ok(42)
// Err(NotADigit)
// 0
// 42
