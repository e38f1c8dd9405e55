// Result: access, unwrap's panic messages with the error's Debug form, and its own Debug form.
#include <string>

#include <tavo/result.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;
using tavo::test::render;

namespace {
struct Code {
  int n;
  // Prints the tuple form, so `Code{7}` reads `Code(7)` in the panic messages below.
  fmt::Result fmt_debug(fmt::Formatter& f) const { return f.debug_tuple("Code").field(n).finish(); }
};
// An odd input comes back as the error's n, so a test can tell which call failed. Negative odd
// numbers fail too, since their remainder is -1, not 0.
Result<int, Code> half(int x) {
  if (x % 2) return Err(Code{x});
  return x / 2;
}
// For `void`, an empty return is the Ok value; zero counts as Ok.
Result<void, Code> check(int x) {
  if (x < 0) return Err(Code{x});
  return {};
}
} // namespace

TEST(ResultTest, ValuesAndErrors) {
  auto a = half(8);
  ASSERT_TRUE(a.is_ok());
  EXPECT_TRUE(bool(a));
  EXPECT_EQ(*a, 4);
  auto b = half(3);
  ASSERT_TRUE(b.is_err());
  EXPECT_EQ(b.error().n, 3);
  EXPECT_EQ(half(3).unwrap_or(-1), -1);
  // 6 halves to 3 and maps to 30; below, `map_err` changes the error type from `Code` to `int`,
  // turning 5 into 6.
  EXPECT_EQ(half(6).map([](int v) { return v * 10; }).unwrap(), 30);
  EXPECT_EQ(half(5).map_err([](Code c) { return c.n + 1; }).unwrap_err(), 6);
  EXPECT_FALSE(half(5).ok().has_value());
  EXPECT_TRUE(check(1).is_ok());
  EXPECT_EQ(check(-2).unwrap_err().n, -2);
  EXPECT_EQ(render("{:?} {:?} {:?} {:?}"_f, half(4), half(5), check(0), check(-1)),
            "Ok(2) Err(Code(5)) Ok(()) Err(Code(-1))");
  // Results hold types without a default constructor or copy.
  Result<std::string, int> s = std::string("text");
  EXPECT_EQ(std::move(s).unwrap(), "text");
}

TEST(ResultTest, UnwrapPanicsAtTheCaller) {
  int line = 0;
  auto r = tavo::test::expect_panic([&] {
    // Names the line of the `unwrap` call, which must directly follow.
    line = __LINE__ + 1;
    (void)half(7).unwrap();
  });
  EXPECT_EQ(r.message, "called `Result::unwrap()` on an `Err` value: Code(7)");
  EXPECT_EQ(r.line, std::uint32_t(line));
  EXPECT_EQ(r.file, __FILE__);
  // `expect` puts its own text before the error's Debug form.
  r = tavo::test::expect_panic([&] { (void)half(7).expect("halving"); });
  EXPECT_EQ(r.message, "halving: Code(7)");
  r = tavo::test::expect_panic([&] { (void)half(8).unwrap_err(); });
  EXPECT_EQ(r.message, "called `Result::unwrap_err()` on an `Ok` value: 4");
  r = tavo::test::expect_panic([&] { check(-3).unwrap(); });
  EXPECT_EQ(r.message, "called `Result::unwrap()` on an `Err` value: Code(-3)");
  // A `void` Ok has no value to print, so it shows as `()`.
  r = tavo::test::expect_panic([&] { (void)check(3).unwrap_err(); });
  EXPECT_EQ(r.message, "called `Result::unwrap_err()` on an `Ok` value: ()");
}
