// The template compiler rejects this template at compile time.
// expect: template_error_argument_index_too_large
#include <tavo/fmt.hpp>
using namespace tavo::literals;
struct Sink : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str) override { return {}; }
};
int main() {
  Sink s;
#ifdef TAVO_CONTROL
  (void)tavo::fmt::write_to(s, "{0}"_f, 1);
#else
  (void)tavo::fmt::write_to(s, "{300}"_f, 1);
#endif
}
