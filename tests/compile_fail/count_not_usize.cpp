// The template compiler rejects this template at compile time.
// expect: must be a usize
#include <tavo/fmt.hpp>
using namespace tavo::literals;
struct Sink : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str) override { return {}; }
};
#ifdef TAVO_CONTROL
#define ARG tavo::usize(3)
#else
#define ARG 3
#endif
int main() {
  Sink s;
#ifdef TAVO_CONTROL
  (void)tavo::fmt::write_to(s, "{:1$}"_f, 1, ARG);
#else
  (void)tavo::fmt::write_to(s, "{:1$}"_f, 1, ARG);
#endif
}
