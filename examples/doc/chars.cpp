// Characters: checked conversion, encoding, properties, case mapping and escapes.
#include <tavo/ascii.hpp>
#include <tavo/chars.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;
namespace chars = tavo::chars;

int main() {
  tavo::println("{:?} {:?}"_f, chars::from_u32(0x41), chars::from_u32(0xD800));
  tavo::println("{}"_f, chars::try_from(0x110000).error_unchecked());

  char buf[4];
  tavo::Str utf8 = chars::encode_utf8(U'€', buf);
  tavo::println("{} in {} bytes"_f, utf8, utf8.len());
  tavo::println("{} {} {}"_f, chars::is_alphabetic(U'λ'), chars::is_numeric(U'٣'),
                chars::is_whitespace(U'\u00A0'));

  // Case mapping may give more than one character; the iterators display as text.
  tavo::println("{} {}"_f, chars::to_uppercase(U'ß'), chars::to_lowercase(U'Σ'));

  // The escapes iterate over characters and display as text.
  tavo::println("{} {} {}"_f, chars::escape_default(U'\n'), chars::escape_unicode(U'é'),
                chars::escape_debug(U'\u200B'));
  for (char32_t c : chars::escape_default(U'"')) tavo::print("[{}]"_f, c);
  tavo::println(""_f);
  tavo::println("{}"_f, tavo::ascii::escape_default(0x9D)); // one byte, escaped as \xNN
}

// Output:
// Some('A') None
// converted integer out of range for `char`
// € in 3 bytes
// true true true
// SS σ
// \n \u{e9} \u{200b}
// [\]["]
// \x9d
