// The runtime's last-resort writer and the fatal-error path. Text is gathered in a stack buffer so
// that a short message normally reaches descriptor 2 in one write (it does not interleave with
// other threads' output); a longer one goes out in pieces.
#include <cstdlib>

#include <tavo/rt.hpp>

#include "std/panic/report.hpp"

namespace tavo::inline TAVO_ABI::rt {

void dumb_print(const fmt::Arguments& args) {
  panic::detail::StderrSink<512> sink;
  (void)fmt::write(sink, args);
  sink.flush();
}

void rtabort(const fmt::Arguments& message) {
  using namespace literals;
  dumb_print("fatal runtime error: {}\n"_f, message);
  std::abort();
}

void rtabort(Str message) {
  using namespace literals;
  dumb_print("fatal runtime error: {}\n"_f, message);
  std::abort();
}

} // namespace tavo::rt
