// A name with a NUL in it, turned into the io::Error that system calls report.
#include <gtest/gtest.h>

#include <string_view>

#include <tavo/ffi.hpp>

#include "std/io/io_support.hpp"

namespace tavo::ffi {
namespace {

using io::test::debug;
using io::test::display;
using namespace std::string_view_literals;

std::span<const u8> span_of(std::string_view s) {
  return {reinterpret_cast<const u8*>(s.data()), s.size()};
}

TEST(NulErrorIo, BecomesInvalidInput) {
  auto r = CString::make(span_of("a\0b"sv));
  ASSERT_TRUE(r.is_err());
  const io::Error e(std::move(r).error());
  EXPECT_EQ(e.kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(display(e), "data provided contains a nul byte");
  EXPECT_EQ(debug(e),
            "Custom { kind: InvalidInput, error: \"data provided contains a nul byte\" }");

  // The helper for system calls: the C string, or that error.
  auto ok = to_c_string(span_of("/tmp/x"sv));
  ASSERT_TRUE(ok.is_ok());
  EXPECT_STREQ(ok.value().as_ptr(), "/tmp/x");
  auto bad = to_c_string(span_of("/tmp/\0x"sv));
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.error().kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(display(bad.error()), "data provided contains a nul byte");

  // An io::Result takes the NulError through Err directly.
  auto convert = []() -> io::Result<int> {
    auto c = CString::make(span_of("\0"sv));
    if (c.is_err()) return Err(std::move(c).error());
    return 0;
  };
  EXPECT_EQ(display(convert().error()), "data provided contains a nul byte");
}

} // namespace
} // namespace tavo::ffi
