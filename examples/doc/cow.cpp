// Text from bytes: from_utf8 checks and takes over, from_utf8_lossy borrows what is valid.
#include <tavo/io/stdio.hpp>
#include <tavo/string/utf8.hpp>

using namespace tavo::literals;

int main() {
  const char good[] = "tavo";
  const char bad[] = "ta\xFFvo";

  // Cow: the input itself when nothing had to change, else a new String.
  tavo::string::CowStr a = tavo::string::from_utf8_lossy(std::span<const char>(good, 4));
  tavo::string::CowStr b = tavo::string::from_utf8_lossy(std::span<const char>(bad, 5));
  tavo::println("{} {} / {} {}"_f, *a, a.is_borrowed(), *b, b.is_borrowed());

  // from_utf8 takes the vector over, or gives it back inside the error.
  auto r = tavo::string::from_utf8(tavo::Vec<tavo::u8>{'t', 0xFF});
  if (r.is_err()) {
    tavo::println("{}"_f, r.error_unchecked());
    tavo::Vec<tavo::u8> back = std::move(r).error_unchecked().into_bytes();
    tavo::println("{} bytes back"_f, back.len());
  }
  tavo::println("{} {}"_f, tavo::str::to_uppercase("straße"), tavo::str::to_lowercase("ΟΔΟΣ"));
}

// Output:
// tavo true / ta�vo false
// invalid utf-8 sequence of 1 bytes from index 1
// 2 bytes back
// STRASSE οδος
