// Str, a borrowed view of UTF-8 text, and the text operations on it.
#include <tavo/io/stdio.hpp>
#include <tavo/str.hpp>
#include <tavo/str/iter.hpp>
#include <tavo/str/ops.hpp>
#include <tavo/str/replace.hpp>

using namespace tavo::literals;

int main() {
  tavo::Str text = "  name = tavo\r\nversion = 0.1\n\n";
  tavo::println("{} bytes, boundary at 2: {}"_f, text.len(), text.is_char_boundary(2));

  // Every result is a view into `text`: nothing is copied.
  for (tavo::Str line : tavo::str::lines(text)) {
    auto kv = tavo::str::split_once(line, '=');
    if (!kv) {
      tavo::println("(blank)"_f);
      continue;
    }
    tavo::println("{:?} -> {:?}"_f, tavo::str::trim(kv->first), tavo::str::trim(kv->second));
  }

  tavo::println("{:?}"_f, tavo::str::find("grüße", U'ß')); // a byte position
  tavo::println("{}"_f, tavo::str::starts_with("tavo.hpp", "tavo"));
  for (tavo::Str piece : tavo::str::split("a,b,,c", ',')) tavo::print("[{}]"_f, piece);
  tavo::println(""_f);
  tavo::println("{:?}"_f, tavo::str::strip_suffix("libtavo.so", ".so"));
  tavo::println("{}"_f, tavo::str::replace("a-b-c", '-', "::")); // a new String
}

// Output:
// 30 bytes, boundary at 2: true
// "name" -> "tavo"
// "version" -> "0.1"
// (blank)
// Some(4)
// true
// [a][b][][c]
// Some("libtavo")
// a::b::c
