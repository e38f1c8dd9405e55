// A tour of libtavo as it stands: compiled format templates, padding, integers in every form,
// Debug output of structures, and the panic report of a failed check.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace fmt = tavo::fmt;

namespace {

// Standard output as a text sink (the library's own standard streams come later).
struct Stdout final : fmt::Write {
  fmt::Result write_str(tavo::Str s) override {
    return std::fwrite(s.data(), 1, s.len(), stdout) == s.len() ? fmt::Result{} : fmt::Error{};
  }
};
Stdout out;

template <fmt::detail::Lit S, class... A>
void println(fmt::Template<S> t, const A&... a) {
  if (fmt::write_to(out, t, a...).is_err() || out.write_str("\n").is_err()) std::abort();
  std::fflush(stdout);
}

struct Item {
  tavo::Str name;
  std::uint32_t count;
  std::int64_t delta;
};
fmt::Result fmt_debug(const Item& it, fmt::Formatter& f) {
  return f.debug_struct("Item")
      .field("name", it.name)
      .field("count", it.count)
      .field("delta", it.delta)
      .finish();
}

struct Inventory {
  Item items[3];
};
fmt::Result fmt_debug(const Inventory& inv, fmt::Formatter& f) {
  return f.debug_list().entries(inv.items).finish();
}

} // namespace

int main() {
  println("== templates are compiled with the program =="_f);
  println("{} has {:>5} items ({:#x})"_f, "box", 42, 255u);
  println("{0}, {1}, {0} again; braces: {{}}"_f, "first", "second");
  println("|{:<8}|{:^8}|{:>8}|{:*^9}|"_f, "left", "mid", "right", "star");
  println("|{:.3}| precision cuts text by characters: |{:.2}|"_f, "truncate", "αβγ");

  println("\n== integers =="_f);
  println("{} {} {}"_f, INT8_MIN, INT64_MIN, UINT64_MAX);
  println("u128 max = {}"_f, ~tavo::u128(0));
  println("i128 min = {}"_f, tavo::i128(tavo::u128(1) << 127));
  println("{:b} {:#o} {:x} {:#X} {:#010b}"_f, 5u, 64u, 48879u, 48879u, 5u);
  println("-1 as i16: {:x} {:#b}"_f, std::int16_t(-1), std::int16_t(-1));
  println("{:+} {:+05} {:<6}| {:^7}|"_f, 7, -7, -12, 300);
  println("exponent forms: {:e} {:E} {:.2e} {:e}"_f, 1200, 123456, 5, 10000000000ull);
  tavo::usize width = 12, precision = 1;
  println("width and precision from arguments: [{:>1$.2$e}]"_f, 1250, width, precision);

  println("\n== Debug =="_f);
  Inventory inv{{{"bolts", 120, -4}, {"nuts", 7, 3}, {"gears", 1, 0}}};
  println("{:?}"_f, inv.items[0]);
  println("{:#?}"_f, inv);
  println("{:?} {:?} {:x?} {:#X?}"_f, "tab\there \"quoted\"", U'é', 255, 255);
  int local = 0;
  println("an address: {:p}, zero-extended: {:#p}"_f, static_cast<const void*>(&local),
          reinterpret_cast<const void*>(std::uintptr_t(0x1000)));

  println("\n== a failed check =="_f);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    int values[3] = {1, 2, 3};
    tavo::usize index = 5;
    if (index >= 3) tavo::panicking::panic_bounds_check(index, 3, TAVO_HERE());
    return values[index];
  }
  int status = 0;
  waitpid(child, &status, 0);
  println("the child reported its panic on standard error and {}"_f,
          WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT ? "aborted" : "did something else");
  return 0;
}
