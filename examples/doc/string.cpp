// String: growable UTF-8 text. Positions are byte offsets at character boundaries.
#include <tavo/io/stdio.hpp>
#include <tavo/string.hpp>

using namespace tavo::literals;

int main() {
  tavo::String s("grüße");
  s.push(U'!');
  s += " and more";
  tavo::println("{} ({} bytes)"_f, s, s.len()); // ü and ß take two bytes each

  // Byte positions must be character boundaries: 3 is inside "ü" and would panic here.
  s.truncate(7);
  tavo::println("{:?}"_f, s);
  s.insert_str(0, "» ");
  tavo::println("{}"_f, s);
  tavo::println("{:?}"_f, s.pop());

  // Display honours width and precision; format builds a new String.
  tavo::String line = tavo::format("[{:>8}] [{:.3}]"_f, s, s);
  tavo::println("{}"_f, line);
  tavo::println("{}"_f, tavo::repeat("ab", 3) + "!");
}

// Output:
// grüße! and more (17 bytes)
// "grüße"
// » grüße
// Some('e')
// [  » grüß] [» g]
// ababab!
