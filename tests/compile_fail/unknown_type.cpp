// The template compiler rejects this template at compile time.
// expect: template_error_unknown_type_letter
#include <tavo/fmt.hpp>
using namespace tavo::literals;
struct Sink : tavo::fmt::Write {
  tavo::fmt::Result write_str(tavo::Str) override { return {}; }
};
int main() {
  Sink s;
#ifdef TAVO_CONTROL
  (void)tavo::fmt::write_to(s, "{:x}"_f, 1);
#else
  (void)tavo::fmt::write_to(s, "{:q}"_f, 1);
#endif
}
