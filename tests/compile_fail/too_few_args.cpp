// The template compiler rejects this template at compile time.
// expect: more arguments than given
#include <tavo/fmt.hpp>
using namespace tavo::literals;
struct Sink : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str) override { return {}; }
};
int main() {
  Sink s;
#ifdef TAVO_CONTROL
  (void)tavo::fmt::write_to(s, "{} {}"_f, 1, 2);
#else
  (void)tavo::fmt::write_to(s, "{} {} {}"_f, 1, 2);
#endif
}
