// The integer names every signature uses, and the version this program was built against.
#include <tavo/config.hpp>
#include <tavo/io/stdio.hpp>

using namespace tavo::literals;

int main() {
  tavo::usize len = sizeof(tavo::u64) + sizeof(tavo::i32); // usize is std::size_t
  tavo::u128 big = tavo::u128(1) << 100;
  tavo::println("{} {} {}"_f, len, tavo::u8(255), big);
  // The version macros; the ABI version also names the inline namespace, which users never spell.
  tavo::println("libtavo {}.{}"_f, TAVO_VERSION_MAJOR, TAVO_VERSION_MINOR);
}

// Output:
// 12 255 1267650600228229401496703205376
// libtavo 0.1
