// Panics in the way that argv[1] names, after printing on stdout where the report must say the
// panic happened (for "macro": only "file:line:", since the column is the macro's own).
#include <cstdio>
#include <cstring>

#include <tavo/panic.hpp>

namespace {

void print_location(const tavo::Location& l) {
  std::printf("%.*s:%u:%u", static_cast<int>(l.file().len()), l.file().data(), l.line(),
              l.column());
  std::fflush(stdout);
}

char LONG_TEXT[3001];

} // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const tavo::Location here = TAVO_HERE();
  if (std::strcmp(mode, "fmt") == 0) {
    print_location(here);
    tavo::panicking::panic_with<"boom {}">(here, 42);
  }
  if (std::strcmp(mode, "bounds") == 0) {
    print_location(here);
    tavo::panicking::panic_bounds_check(5, 3, here);
  }
  if (std::strcmp(mode, "macro") == 0) {
    std::printf("%s:%d:", __FILE__, __LINE__ + 2);
    std::fflush(stdout);
    TAVO_PANIC("boom {}", 42);
  }
  if (std::strcmp(mode, "long") == 0) {
    // Longer than the report's buffer, so it reaches the descriptor in several writes.
    std::memset(LONG_TEXT, 'x', sizeof LONG_TEXT - 1);
    print_location(here);
    tavo::panicking::panic_with<"{}|{}">(here, LONG_TEXT, 7);
  }
  if (std::strcmp(mode, "str") == 0 || std::strcmp(mode, "none") == 0) {
    // A message-less panic, as the platform layer may raise one.
    static const tavo::StrPayload fixed("fixed");
    tavo::PanicInfo info(nullptr, here);
    if (mode[0] == 's') info.set_payload(fixed);
    print_location(here);
    tavo_begin_unwind(&info);
  }
  return 2;
}
