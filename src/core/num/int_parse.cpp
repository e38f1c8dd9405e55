// The radix-generic integer parser, instantiated for every fixed width in two forms: with the
// radix given at run time, and with radix 10 known at compile time (the common case, where the
// overflow thresholds are constants).
#include <limits>

#include <tavo/num.hpp>
#include <tavo/panic.hpp>

namespace tavo::inline TAVO_ABI::num::detail {
namespace {

[[noreturn]] TAVO_COLD void bad_radix(std::uint32_t radix, const Location& caller) {
  panicking::panic_with<"from_str_radix_int: must lie in the range `[2, 36]` - found {}">(caller,
                                                                                          radix);
}

} // namespace

#define TAVO_NUM_DEFINE_PARSE(T)                                                                   \
  Parsed<T> from_str_radix_fixed(std::type_identity<T>, Str text, std::uint32_t radix,             \
                                 const Location& caller) {                                         \
    if (radix < 2 || radix > 36) bad_radix(radix, caller);                                         \
    return parse_int<T, 0>(text, radix);                                                           \
  }                                                                                                \
  Parsed<T> from_str_fixed(std::type_identity<T>, Str text) {                                      \
    return parse_int<T, 10>(text, 10);                                                             \
  }
TAVO_NUM_DEFINE_PARSE(std::int8_t)
TAVO_NUM_DEFINE_PARSE(std::int16_t)
TAVO_NUM_DEFINE_PARSE(std::int32_t)
TAVO_NUM_DEFINE_PARSE(std::int64_t)
TAVO_NUM_DEFINE_PARSE(i128)
TAVO_NUM_DEFINE_PARSE(std::uint8_t)
TAVO_NUM_DEFINE_PARSE(std::uint16_t)
TAVO_NUM_DEFINE_PARSE(std::uint32_t)
TAVO_NUM_DEFINE_PARSE(std::uint64_t)
TAVO_NUM_DEFINE_PARSE(u128)
#undef TAVO_NUM_DEFINE_PARSE

} // namespace tavo::num::detail
