// Result: access, unwrap's panic messages with the error's Debug form, and its own Debug form.
#include <functional>
#include <string>
#include <utility>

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

namespace {
struct Opaque { // no Debug form
  int n;
};
} // namespace

// value() and error() are checked: on the other side they panic with unwrap()'s and
// unwrap_err()'s texts, at the caller's line, through every value category. The panic unwinds
// out of them (they are not noexcept, or this test would terminate).
TEST(ResultTest, CheckedAccessPanicsAtTheCaller) {
  static_assert(!noexcept(std::declval<Result<int, Code>&>().value()));
  static_assert(!noexcept(std::declval<Result<void, Code>&>().error()));
  static_assert(noexcept(*std::declval<Result<int, Code>&>()));
  static_assert(noexcept(std::declval<Result<int, Code>&>().value_unchecked()));
  struct Sides {
    Result<int, Code> err = half(9);
    Result<int, Code> ok = half(10);
    Result<void, Code> unit = check(0);
  } s;
  const std::string on_err = "called `Result::unwrap()` on an `Err` value: Code(9)";
  const std::string on_ok = "called `Result::unwrap_err()` on an `Ok` value: 5";
  const std::string on_unit = "called `Result::unwrap_err()` on an `Ok` value: ()";
  using std::as_const;
  const struct {
    const char* what;
    const std::string& message;
    std::uint32_t line;
    void (*run)(Sides&);
  } cases[] = {
      {"value &", on_err, __LINE__, [](Sides& s) { (void)s.err.value(); }},
      {"value const&", on_err, __LINE__, [](Sides& s) { (void)as_const(s.err).value(); }},
      {"value &&", on_err, __LINE__, [](Sides& s) { (void)std::move(s.err).value(); }},
      {"error &", on_ok, __LINE__, [](Sides& s) { (void)s.ok.error(); }},
      {"error const&", on_ok, __LINE__, [](Sides& s) { (void)as_const(s.ok).error(); }},
      {"error &&", on_ok, __LINE__, [](Sides& s) { (void)std::move(s.ok).error(); }},
      {"void error &", on_unit, __LINE__, [](Sides& s) { (void)s.unit.error(); }},
      {"void error const&", on_unit, __LINE__, [](Sides& s) { (void)as_const(s.unit).error(); }},
      {"void error &&", on_unit, __LINE__, [](Sides& s) { (void)std::move(s.unit).error(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = tavo::test::expect_panic([&] { c.run(s); });
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, c.line);
  }
  // The right side is still there, by reference, after all that.
  EXPECT_EQ(s.err.error().n, 9);
  EXPECT_EQ(&as_const(s.ok).value(), &*s.ok);
  EXPECT_EQ(s.ok.value_unchecked(), 5);
  EXPECT_EQ(s.err.error_unchecked().n, 9);
  EXPECT_EQ(std::move(s.ok).value(), 5);
  EXPECT_EQ(half(4).value(), 2);
  EXPECT_EQ(check(-4).error().n, -4);

  // A side without a Debug form cannot be shown; the text stands alone.
  Result<Opaque, Code> opaque_ok = Opaque{1};
  Result<int, Opaque> opaque_err = Err(Opaque{2});
  EXPECT_EQ(tavo::test::expect_panic([&] { (void)opaque_ok.error(); }).message,
            "called `Result::unwrap_err()` on an `Ok` value");
  EXPECT_EQ(tavo::test::expect_panic([&] { (void)opaque_err.value(); }).message,
            "called `Result::unwrap()` on an `Err` value");
}

// unwrap(), expect() and unwrap_err() on a named result check the side like the rvalue forms
// (same texts, the caller's line) and hand out a reference to what stays inside; on an rvalue
// they move it out.
TEST(ResultTest, LvalueUnwrapChecksAndLendsTheValue) {
  struct Sides {
    Result<int, Code> err = half(9);
    Result<int, Code> ok = half(10);
    Result<void, Code> bad = check(-1);
    Result<void, Code> unit = check(0);
  } s;
  const std::string on_err = "called `Result::unwrap()` on an `Err` value: Code(9)";
  const std::string on_ok = "called `Result::unwrap_err()` on an `Ok` value: 5";
  using std::as_const;
  // clang-format off
  const struct {
    const char* what;
    std::string message;
    std::uint32_t line;
    void (*run)(Sides&);
  } cases[] = {
      {"unwrap &", on_err, __LINE__, [](Sides& s) { (void)s.err.unwrap(); }},
      {"unwrap const&", on_err, __LINE__, [](Sides& s) { (void)as_const(s.err).unwrap(); }},
      {"expect &", "halving: Code(9)", __LINE__, [](Sides& s) { (void)s.err.expect("halving"); }},
      {"expect const&", "halving: Code(9)", __LINE__, [](Sides& s) { (void)as_const(s.err).expect("halving"); }},
      {"unwrap_err &", on_ok, __LINE__, [](Sides& s) { (void)s.ok.unwrap_err(); }},
      {"unwrap_err const&", on_ok, __LINE__, [](Sides& s) { (void)as_const(s.ok).unwrap_err(); }},
      {"void unwrap &", "called `Result::unwrap()` on an `Err` value: Code(-1)", __LINE__, [](Sides& s) { s.bad.unwrap(); }},
      {"void expect const&", "checking: Code(-1)", __LINE__, [](Sides& s) { as_const(s.bad).expect("checking"); }},
      {"void unwrap_err &", "called `Result::unwrap_err()` on an `Ok` value: ()", __LINE__, [](Sides& s) { (void)s.unit.unwrap_err(); }},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = tavo::test::expect_panic([&] { c.run(s); });
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.file, __FILE__);
    EXPECT_EQ(r.line, c.line);
  }
  // References into the result, not copies.
  static_assert(std::is_same_v<decltype(s.ok.unwrap()), int&>);
  static_assert(std::is_same_v<decltype(as_const(s.ok).expect("")), const int&>);
  static_assert(std::is_same_v<decltype(std::move(s.ok).unwrap()), int>);
  static_assert(std::is_same_v<decltype(s.err.unwrap_err()), Code&>);
  EXPECT_EQ(&s.ok.unwrap(), &*s.ok);
  EXPECT_EQ(&as_const(s.ok).expect("x"), &*s.ok);
  s.ok.unwrap() = 11;
  EXPECT_EQ(*s.ok, 11);
  EXPECT_EQ(&s.err.unwrap_err(), &s.err.error_unchecked());
  EXPECT_EQ(&s.bad.unwrap_err(), &s.bad.error_unchecked());
  s.unit.unwrap();
  s.unit.expect("fine");
  // The rvalue forms still move out: the named string is left empty.
  Result<std::string, int> text = std::string(40, 'x');
  EXPECT_EQ(text.unwrap().size(), 40u);
  EXPECT_EQ(std::move(text).unwrap().size(), 40u);
  // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what this checks
  EXPECT_TRUE(text.value_unchecked().empty());
}

// fmt::Result keeps its one byte and has the checked operations of Result<void, fmt::Error>:
// each panics with the very text the general Result gives, at the caller's line.
TEST(ResultTest, FmtResultChecksLikeTheGeneralOne) {
  static_assert(sizeof(fmt::Result) == 1);
  const fmt::Result failed = fmt::Error{};
  const fmt::Result fine;
  const Result<void, fmt::Error> general_failed = Err(fmt::Error{});
  const Result<void, fmt::Error> general_fine;
  // clang-format off
  const struct {
    const char* what;
    std::function<void()> fmt_form, general_form;
    std::uint32_t line;
  } cases[] = {
      {"unwrap", [&] { failed.unwrap(); }, [&] { general_failed.unwrap(); }, __LINE__},
      {"expect", [&] { failed.expect("writing"); }, [&] { general_failed.expect("writing"); }, __LINE__},
      {"unwrap_err", [&] { (void)fine.unwrap_err(); }, [&] { (void)general_fine.unwrap_err(); }, __LINE__},
      {"error", [&] { (void)fine.error(); }, [&] { (void)general_fine.error(); }, __LINE__},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto ours = tavo::test::expect_panic(c.fmt_form);
    const auto general = tavo::test::expect_panic(c.general_form);
    EXPECT_EQ(ours.message, general.message);
    EXPECT_FALSE(ours.message.empty());
    EXPECT_EQ(ours.file, __FILE__);
    EXPECT_EQ(ours.line, c.line);
  }
  EXPECT_EQ(tavo::test::expect_panic([&] { failed.unwrap(); }).message,
            "called `Result::unwrap()` on an `Err` value: Error");
  fine.unwrap();
  fine.expect("fine");
  EXPECT_EQ(failed.unwrap_err(), fmt::Error{});
  EXPECT_EQ(failed.error(), fmt::Error{});
  EXPECT_TRUE(failed.err().has_value());
  EXPECT_FALSE(fine.err().has_value());
  // The form the issue met: a write into a String, checked on the spot.
  tavo::test::StringSink sink;
  fmt::write_to(sink, "{}"_f, 5).unwrap();
  EXPECT_EQ(sink.out, "5");
}
