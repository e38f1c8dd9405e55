// Unicode properties and full case mappings of single characters.
#include <tavo/io/stdio.hpp>
#include <tavo/unicode.hpp>

using namespace tavo::literals;
namespace data = tavo::unicode::unicode_data;

int main() {
  tavo::println("{} {} {}"_f, data::alphabetic::lookup(U'é'), data::white_space::lookup(U'\u3000'),
                data::n::lookup(U'Ⅻ'));
  // A full mapping may be longer than one character; unused slots are U+0000.
  for (char32_t c : tavo::unicode::conversions::to_upper(U'ß'))
    if (c != 0) tavo::print("{}"_f, c);
  tavo::println(""_f);
  tavo::println("{}"_f, tavo::unicode::printable::is_printable(U'\u200B'));
}

// Output:
// true true true
// SS
// false
