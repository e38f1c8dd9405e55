// Numbers from text, and checked conversions between integer types.
#include <tavo/io/stdio.hpp>
#include <tavo/num.hpp>

using namespace tavo::literals;
namespace num = tavo::num;

int main() {
  tavo::println("{:?}"_f, tavo::parse<int>("-42"));
  tavo::println("{:?}"_f, num::from_str_radix<tavo::u32>("ff", 16));
  auto bad = tavo::parse<tavo::u8>("300");
  tavo::println("{} / {:?}"_f, bad.error_unchecked(), bad.error_unchecked());
  tavo::println("{:?} {:?}"_f, num::parse_f64("2.5e-3"), tavo::parse<double>("inf"));
  tavo::println("{:?} {:?}"_f, tavo::parse<bool>("true"), tavo::parse<char32_t>("ß"));
  tavo::println("{:?}"_f, num::try_from<tavo::i8>(200));
  tavo::println("{:?}"_f, num::NonZero<int>::from_str("0"));
  // from_str_radix with a radix outside 2..36 panics at the caller's line.
}

// Output:
// Ok(-42)
// Ok(255)
// number too large to fit in target type / ParseIntError { kind: PosOverflow }
// Ok(0.0025) Ok(inf)
// Ok(true) Ok('ß')
// Err(TryFromIntError(()))
// Err(ParseIntError { kind: Zero })
