// catch_unwind's three ways a value comes back through the catching frame: in the return
// register as the callee left it (integers, enumerations, pointers), as the bytes of a word
// (other small plain values, floating-point ones included, which the callee returns in a vector
// register), and built in the caller's frame (the rest). Each kind returns its value unchanged,
// and a panic in a callable of each kind still comes back as the payload.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include <tavo/panic/runtime.hpp>
#include <tavo/panic_count.hpp>
#include <tavo/string.hpp>

namespace {

using tavo::panic::catch_unwind;
namespace pd = tavo::panic::detail;

enum class Small : std::int8_t { Neg = -3, Pos = 5 };
enum Wide : std::uint64_t { Top = ~0ull };
struct Odd {
  char a;
  std::uint16_t b;
  char c;
  bool operator==(const Odd&) const = default;
};
struct TwoFloats {
  float x, y;
  bool operator==(const TwoFloats&) const = default;
};
struct Pair16 {
  std::uint64_t lo, hi;
  bool operator==(const Pair16&) const = default;
};
int marker_function(int x) {
  return x;
}

// Each value passes through a function the optimiser cannot see into, so its bits are in the
// register or the memory the psABI gives its type when the thunk returns.
template <class T>
__attribute__((noinline)) T launder(T v) {
  __asm__ volatile("" : : "r"(&v) : "memory");
  return v;
}

// Bits, so that NaNs and signed zeros count; a type with padding compares its members, since a
// callee may build the return register member by member and padding bytes hold anything.
template <class T>
bool same_bits(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T> || std::has_unique_object_representations_v<T>)
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  else
    return a == b;
}

template <class T>
void check_returns(const T& v, const char* what) {
  SCOPED_TRACE(what);
  auto r = catch_unwind([&] { return launder(v); });
  ASSERT_TRUE(r.is_ok());
  EXPECT_TRUE(same_bits(r.value(), v));
}

constexpr bool kinds_as_documented() {
  static_assert(pd::in_register<void> && pd::in_register<bool> && pd::in_register<std::int8_t>);
  static_assert(pd::in_register<std::uint64_t> && pd::in_register<Small> && pd::in_register<Wide>);
  static_assert(pd::in_register<const char*> && pd::in_register<int (*)(int)>);
  // A 16-byte integer comes back in %rax:%rdx, and %rdx is the caught flag.
  static_assert(!pd::in_register<__int128> && !pd::in_word<__int128>);
  static_assert(!pd::in_register<float> && pd::in_word<float> && pd::in_word<double>);
  static_assert(!pd::in_register<TwoFloats> && pd::in_word<TwoFloats> && pd::in_word<Odd>);
  static_assert(pd::in_word<std::nullptr_t> && !pd::in_word<Pair16>);
  static_assert(!pd::in_word<tavo::String>);
  return true;
}
static_assert(kinds_as_documented());

TEST(CatchUnwind, ValuesOfEveryKindComeBackUnchanged) {
  // In the register.
  check_returns(true, "bool true");
  check_returns(false, "bool false");
  check_returns(std::int8_t{-128}, "i8 min");
  check_returns(std::uint8_t{255}, "u8 max");
  check_returns(std::int16_t{-2}, "i16 -2");
  check_returns(std::uint16_t{0xfffe}, "u16");
  check_returns(std::numeric_limits<std::int32_t>::min(), "i32 min");
  check_returns(std::numeric_limits<std::uint32_t>::max(), "u32 max");
  check_returns(std::numeric_limits<std::int64_t>::min(), "i64 min");
  check_returns(~std::uint64_t{0}, "u64 max");
  check_returns(char16_t{0xd800}, "char16_t");
  check_returns(Small::Neg, "enum i8");
  check_returns(Wide::Top, "enum u64");
  static const char text[] = "x";
  check_returns(&text[0], "pointer");
  check_returns(&marker_function, "function pointer");
  // As a word's bytes.
  check_returns(-0.5f, "float");
  check_returns(std::nextafter(1.0, 2.0), "double");
  check_returns(TwoFloats{1.5f, -2.25f}, "two floats");
  check_returns(Odd{'a', 0xbeef, 'z'}, "struct of 6 bytes");
  check_returns(nullptr, "nullptr_t");
  // Built in the caller's frame.
  check_returns(static_cast<__int128>(-1) << 100, "i128");
  check_returns(Pair16{1, ~0ull}, "16-byte struct");

  auto s = catch_unwind([] { return tavo::String::from("owned text"); });
  ASSERT_TRUE(s.is_ok());
  EXPECT_EQ(s.value().as_str().view(), "owned text");

  int calls = 0;
  auto v = catch_unwind([&] { ++calls; });
  EXPECT_TRUE(v.is_ok());
  EXPECT_EQ(calls, 1);
}

template <class T>
void check_panics(const char* what) {
  SCOPED_TRACE(what);
  auto r = catch_unwind([]() -> T {
    if (launder(true)) TAVO_PANIC("kind {}", 7);
    if constexpr (!std::is_void_v<T>) return T{};
  });
  ASSERT_TRUE(r.is_err());
  const auto* s = tavo::downcast_ref<tavo::String>(*r.error());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->as_str().view(), "kind 7");
}

TEST(CatchUnwind, APanicInEveryKindIsCaught) {
  tavo::panic::set_hook([](const tavo::PanicInfo&) {});
  check_panics<void>("void");
  check_panics<bool>("bool");
  check_panics<std::uint64_t>("u64");
  check_panics<const char*>("pointer");
  check_panics<double>("double");
  check_panics<TwoFloats>("two floats");
  check_panics<__int128>("i128");
  check_panics<tavo::String>("String");
  (void)tavo::panic::take_hook();
  EXPECT_FALSE(tavo::thread::panicking());
}

// The psABI leaves the bits of %rax above a narrow result unspecified (and bits 1-7 of a bool's
// byte zero): only the low bytes may be read.
TEST(CatchUnwind, RegisterResultsReadOnlyTheirOwnBytes) {
  const std::uintptr_t dirty = 0x5a5a5a5a5a5a5a00;
  EXPECT_FALSE(pd::from_register<bool>(dirty));
  EXPECT_TRUE(pd::from_register<bool>(dirty | 1));
  EXPECT_EQ(pd::from_register<std::int8_t>(dirty | 0xff), -1);
  EXPECT_EQ(pd::from_register<std::uint16_t>(dirty | 0x1234), 0x5a34);
  EXPECT_EQ(pd::from_register<std::int32_t>(dirty | 0x80), 0x5a5a5a80);
  EXPECT_EQ(pd::from_register<Small>(dirty | 0xfd), Small::Neg);
  EXPECT_EQ(pd::from_register<std::uint64_t>(dirty), dirty);
  EXPECT_EQ(pd::from_register<const void*>(dirty), reinterpret_cast<const void*>(dirty));
}

} // namespace
