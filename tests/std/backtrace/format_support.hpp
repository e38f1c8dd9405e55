// The three text forms of a value, written through a plain fmt::Write sink, for the backtrace
// and symbol-resolution tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <tavo/fmt.hpp>

namespace tavo::test::forms {

struct Sink final : fmt::Write {
  std::string s;
  fmt::Result write_str(Str t) override {
    s.append(t.data(), t.len());
    return {};
  }
};

template <class T>
std::string display(const T& v) {
  using namespace tavo::literals;
  Sink s;
  EXPECT_TRUE(fmt::write_to(s, "{}"_f, v).is_ok());
  return s.s;
}
template <class T>
std::string alternate(const T& v) {
  using namespace tavo::literals;
  Sink s;
  EXPECT_TRUE(fmt::write_to(s, "{:#}"_f, v).is_ok());
  return s.s;
}
template <class T>
std::string debug(const T& v) {
  using namespace tavo::literals;
  Sink s;
  EXPECT_TRUE(fmt::write_to(s, "{:?}"_f, v).is_ok());
  return s.s;
}

} // namespace tavo::test::forms
