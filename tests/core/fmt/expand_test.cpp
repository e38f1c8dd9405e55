// write_to expands a compiled template inline; fmt::write interprets the same template's
// records. Both must make exactly the same sink calls, in the same order, and stop at the same
// point when the sink fails.
#include <string>
#include <vector>

#include <tavo/fmt.hpp>

#include "core/support.hpp"

using namespace tavo;
using namespace tavo::literals;

namespace {

using test::LogSink;

struct Point {
  int x, y;
};
fmt::Result fmt_debug(const Point& p, fmt::Formatter& f) {
  return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
}

// Runs both paths for one template and compares their logs, then again with failures injected
// at every call.
template <fmt::detail::Lit S, class... A>
void same_calls(const A&... a) {
  LogSink inline_path, records;
  fmt::Result r1 = fmt::write_to(inline_path, fmt::Template<S>{}, a...);
  auto b = fmt::Template<S>::bind(a...);
  fmt::Result r2 = fmt::write(static_cast<fmt::Write&>(records), b.arguments());
  EXPECT_EQ(r1, r2) << S.s;
  EXPECT_EQ(inline_path.calls, records.calls) << S.s;
  for (usize k = 0; k < records.calls.size(); ++k) {
    LogSink x, y;
    x.fail_at = y.fail_at = k;
    r1 = fmt::write_to(x, fmt::Template<S>{}, a...);
    r2 = fmt::write(static_cast<fmt::Write&>(y), b.arguments());
    EXPECT_TRUE(r1.is_err() && r2.is_err()) << S.s << " failing at " << k;
    EXPECT_EQ(x.calls, y.calls) << S.s << " failing at " << k;
  }
}

} // namespace

TEST(FmtExpand, InlineExpansionMatchesTheRecords) {
  int n = -42;
  unsigned u = 255;
  usize w = 7, p = 2;
  Point pt{1, 2};
  const char* text = "héllo";
  same_calls<"plain">();
  same_calls<"">();
  same_calls<"{}">(n);
  same_calls<"a{}b{}c">(n, text);
  same_calls<"{1} {0} {1}">(n, text);
  same_calls<"{:>8}|{:<6}|{:^7}|{:*^9}">(n, u, text, text);
  same_calls<"{:+#010x} {:#b} {:o} {:X} {:e} {:E}">(u, u, u, u, n, u);
  same_calls<"{0:1$}|{3:.2$}|{3:>1$.2$}">(n, w, p, text);
  same_calls<"{:.*}!">(p, text);
  same_calls<"{:?} {:#?} {:x?}">(pt, pt, u);
  same_calls<"{{}} {{{}}} }}">(n);
  same_calls<"{:p} {:#p}">(static_cast<const void*>(&n), static_cast<const void*>(&n));
}
