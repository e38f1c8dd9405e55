// Started through the runtime, this resolves an address of its own (which installs the
// resolver's fault guard over the runtime's handler), then meets the fault that argv[1] names.
// The guard mends only faults inside the resolver's own mappings; everything else must end as
// it would without the guard.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <tavo/rt.hpp>

#include "symbolize/resolve.hpp"

namespace {

const char* MODE = "";

__attribute__((noinline)) int marker(int x) {
  asm volatile("");
  return x + 1;
}

volatile int RECURSION_LIMIT = 1 << 30; // never reached: the stack ends first

int recurse(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  if (n == RECURSION_LIMIT) return 0;
  return recurse(n + 1) + pad[0];
}

// The fault itself is the point: the undefined-behaviour checker must not report it first.
__attribute__((no_sanitize("undefined"))) void store_through_null() {
  volatile int* p = nullptr;
  *p = 1;
}

void user_handler(int) {
  static const char text[] = "user handler\n";
  (void)!write(1, text, sizeof text - 1);
  _exit(42);
}

int app_main() {
  const auto is = [](const char* m) { return std::strcmp(MODE, m) == 0; };
  if (is("user_handler")) signal(SIGSEGV, user_handler); // after the runtime's, before the guard
  bool named = false;
  tavo::symbolize::resolve(
      reinterpret_cast<tavo::usize>(&marker) + 1, [&](const tavo::symbolize::Symbol& s) {
        if (s.name && std::string(reinterpret_cast<const char*>(s.name->data()), s.name->size())
                              .find("marker") != std::string::npos)
          named = true;
      });
  if (!named) return 3;
  std::fputs("resolved\n", stdout);
  std::fflush(stdout);
  if (is("overflow")) return recurse(0);
  if (is("null") || is("user_handler")) {
    store_through_null();
    return 6;
  }
  if (is("raise_bus")) {
    raise(SIGBUS);
    return 6;
  }
  if (is("cut_own_mapping")) {
    // A file the program itself maps and cuts short: not the resolver's, so not mended.
    char path[] = "/tmp/tavo_resolve_guard_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 4;
    unlink(path);
    static char page[65536];
    if (write(fd, page, sizeof page) != static_cast<ssize_t>(sizeof page)) return 5;
    auto* p =
        static_cast<volatile char*>(mmap(nullptr, sizeof page, PROT_READ, MAP_PRIVATE, fd, 0));
    if (p == MAP_FAILED) return 5;
    if (ftruncate(fd, 0) != 0) return 5;
    return p[sizeof page - 1];
  }
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  MODE = argc > 1 ? argv[1] : "";
  return tavo::rt::lang_start(app_main, argc, argv);
}
