// Fails an allocation in the way argv[1] names, with the default allocation-error hook or a
// replaced one. The process must end by abort right after the hook.
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include <tavo/string.hpp>
#include <tavo/system_alloc.hpp>
#include <tavo/vec.hpp>

namespace {

// Far more than any machine has: malloc refuses it.
constexpr tavo::usize HUGE = tavo::usize(1) << 62;

void say(const char* who, tavo::alloc::Layout l) {
  char buf[128];
  const int n =
      std::snprintf(buf, sizeof buf, "%s: size %zu align %zu\n", who, l.size(), l.align());
  (void)!write(2, buf, static_cast<size_t>(n));
}
void hook_a(tavo::alloc::Layout l) {
  say("hook a", l);
}
void hook_b(tavo::alloc::Layout l) {
  say("hook b", l);
}

} // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "hook") == 0) tavo::alloc::set_alloc_error_hook(hook_a);
  if (std::strcmp(mode, "replaced") == 0) {
    tavo::alloc::set_alloc_error_hook(hook_a);
    tavo::alloc::set_alloc_error_hook(hook_b);
  }
  if (std::strcmp(mode, "taken") == 0) {
    tavo::alloc::set_alloc_error_hook(hook_a);
    if (tavo::alloc::take_alloc_error_hook() != &hook_a) return 3;
  }
  if (std::strcmp(mode, "grow") == 0 || std::strcmp(mode, "hook") == 0) {
    tavo::String s("abc");
    s.reserve(HUGE); // through __tavo_realloc
    return 2;
  }
  // default, replaced, taken: a fresh allocation
  tavo::Vec<std::uint64_t> v = tavo::Vec<std::uint64_t>::with_capacity(HUGE / 8);
  return 2;
}
