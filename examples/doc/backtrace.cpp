// Walking the stack, naming a frame, and a recorded backtrace.
#include <tavo/tavo.hpp>

using namespace tavo::literals;
namespace bt = tavo::backtrace;

// The names of the first frames of a walk, innermost first (inlined calls included).
[[gnu::noinline]] tavo::Vec<tavo::String> innermost_names() {
  tavo::Vec<tavo::String> names;
  bt::trace([&](const bt::Frame& frame) {
    bt::resolve(frame, [&](const bt::Symbol& sym) {
      if (auto n = sym.name()) names.push(tavo::format("{:#}"_f, *n));
    });
    return names.len() < 4;
  });
  return names;
}

int main() {
  bool found = false;
  for (const tavo::String& n : innermost_names()) found |= n.as_str() == "innermost_names()";
  tavo::println("the walk passes through innermost_names(): {}"_f, found);

  const bt::Backtrace recorded = bt::Backtrace::force_capture();
  tavo::println("{:?}, frames: {}"_f, recorded.status(), recorded.frame_count() > 0);
  tavo::println("{:?}"_f, bt::Backtrace::disabled().status());
  return 0;
}
// Output:
// the walk passes through innermost_names(): true
// Captured, frames: true
// Disabled
