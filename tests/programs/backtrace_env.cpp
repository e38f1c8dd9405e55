// Prints the status of Backtrace::capture() twice, the second time after changing both
// variables, which the library must not read again.
#include <cstdio>
#include <cstdlib>

#include <tavo/backtrace.hpp>
#include <tavo/fmt.hpp>

using namespace tavo::literals;

namespace {

struct Out final : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str s) override {
    std::fwrite(s.data(), 1, s.len(), stdout);
    return {};
  }
};

} // namespace

int main() {
  Out out;
  const auto first = tavo::backtrace::Backtrace::capture();
  (void)tavo::fmt::write_to(out, "{:?}\n"_f, first.status());
  const bool was = first.status() == tavo::backtrace::BacktraceStatus::Captured;
  setenv("TAVO_LIB_BACKTRACE", was ? "0" : "1", 1);
  setenv("TAVO_BACKTRACE", was ? "0" : "1", 1);
  const auto second = tavo::backtrace::Backtrace::capture();
  (void)tavo::fmt::write_to(out, "{:?}\n"_f, second.status());
  return 0;
}
